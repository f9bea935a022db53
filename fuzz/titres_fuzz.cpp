// The title rules on any text, as a panel sends it (UTF-8) or as JSON
// escapes may make it (UTF-16 with lone surrogates), and the title score of
// the metadata matching between two such texts. The rules must also agree
// with themselves: a key is its own fold, and the fold of a text is the fold
// of its key's words.
#include "data/etiquettes.h"
#include "data/metadata/tmdb_correspondance.h"
#include "data/naming.h"
#include "entree_fuzz.h"

using namespace quelso;
using quelso::fuzz::desaccord;

namespace {

void regles(const QString &t, const QString &serie)
{
    const NormalizedTitle n = normalizeTitle(t);
    foldForSearch(t);
    cleDeSaga(t);
    libelleDeRayon(t);
    cleanEpisodeTitle(t, serie);
    isSeparatorChannelName(t);
    groupKeyWithoutYear(n.groupKey);
    tameShouting(t);
    providerPrefix(t);
    zoneDeTete(t);
    cleDeCorps(t);
    // Keys are lower case already: folding one changes no letter's case.
    if (foldForSearch(n.groupKey) != foldForSearch(foldForSearch(n.groupKey)))
        desaccord("pli du pli", foldForSearch(n.groupKey), foldForSearch(foldForSearch(n.groupKey)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Entree entree(data, size);
    const std::uint8_t mode = entree.octet();
    const QByteArrayView corps = entree.reste();
    // Two texts, cut at the first NUL: a title and a series name, or a
    // catalogue title and a metadata title.
    const qsizetype nul = corps.indexOf('\0');
    const QByteArrayView a = nul < 0 ? corps : corps.first(nul);
    const QByteArrayView b = nul < 0 ? QByteArrayView() : corps.sliced(nul + 1);
    QString ta, tb;
    if (mode & 1) {
        // UTF-16 code units as they come, lone surrogates included.
        ta = QString(reinterpret_cast<const QChar *>(a.data()), a.size() / 2);
        tb = QString(reinterpret_cast<const QChar *>(b.data()), b.size() / 2);
    } else {
        ta = QString::fromUtf8(a);
        tb = QString::fromUtf8(b);
    }
    regles(ta, tb);
    regles(tb, ta);
    const int score = correspondanceTmdb::scoreTitre(foldForSearch(ta), tb, ta);
    if (score < 0 || score > 100)
        desaccord("score", QString::number(score), u"0..100"_qs);
    if (!foldForSearch(ta).isEmpty() && correspondanceTmdb::scoreTitre(foldForSearch(ta), ta, std::nullopt) != 100)
        desaccord("titre egal", ta, QString::number(correspondanceTmdb::scoreTitre(foldForSearch(ta), ta, std::nullopt)));
    return 0;
}
