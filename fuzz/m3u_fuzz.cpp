// The playlist reader fed in chunks of any size: wherever the cuts fall it
// reads the entries of the whole body read at once, and each entry's address
// and name go through the rules the import applies to them.
#include "data/import/m3u.h"
#include "entree_fuzz.h"

using namespace quelso;
using quelso::fuzz::desaccord;

namespace {

QString texte(const M3uEntry &e)
{
    return e.name + u'|' + e.url + u'|' + e.tvgId.value_or(u"-"_qs) + u'|' + e.logo.value_or(u"-"_qs) + u'|'
        + e.group.value_or(u"-"_qs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Entree entree(data, size);
    const int pas = 1 + entree.octet() % 61;
    const QByteArrayView corps = entree.reste();

    LecteurM3u entier;
    entier.ajouter(corps);
    entier.finir();
    LecteurM3u coupe;
    for (qsizetype i = 0; i < corps.size(); i += pas)
        coupe.ajouter(corps.sliced(i, std::min<qsizetype>(pas, corps.size() - i)));
    coupe.finir();

    if (entier.ressembleAUneListe() != coupe.ressembleAUneListe() || entier.debut() != coupe.debut())
        desaccord("debut", entier.debut(), coupe.debut());
    const EntreesM3u &a = entier.entrees();
    const EntreesM3u &b = coupe.entrees();
    if (a.size() != b.size())
        desaccord("nombre d'entrees", QString::number(a.size()), QString::number(b.size()));
    for (std::size_t i = 0; i < a.size(); ++i) {
        const M3uEntry e = a[i];
        if (!(e == b[i]))
            desaccord("entree", texte(e), texte(b[i]));
        kindDeM3u(e.url);
        streamIdM3u(e.url);
        episodeDuNom(e.name);
    }
    return 0;
}
