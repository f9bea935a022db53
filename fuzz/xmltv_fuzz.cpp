// A guide file through the XML reader and the guide reader, read in blocks of
// any size; and every start and stop time read by both forms of the XMLTV
// time reader, which must agree.
#include "data/import/guide_xmltv.h"
#include "data/import/xml_lecteur.h"
#include "entree_fuzz.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace quelso;
using quelso::fuzz::desaccord;

namespace {

const QString &chemin()
{
    static QTemporaryDir dossier(QDir::tempPath() + QStringLiteral("/quelso-fuzz-XXXXXX"));
    static const QString fichier = dossier.filePath(QStringLiteral("guide.xml"));
    return fichier;
}

void comparerLesHeures(std::string_view utf8)
{
    const QString texte = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // Only valid UTF-8 has one UTF-16 form to compare with.
    if (texte.toUtf8() != QByteArrayView(utf8.data(), qsizetype(utf8.size())))
        return;
    const std::optional<qint64> a = parseXmltvDate(std::string_view(utf8));
    const std::optional<qint64> b = parseXmltvDate(QStringView(texte));
    if (a != b)
        desaccord("heure XMLTV", texte + u" utf8=" + (a ? QString::number(*a) : u"-"_qs),
                  u"utf16="_qs + (b ? QString::number(*b) : u"-"_qs));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Entree entree(data, size);
    const std::size_t bloc = 1 + entree.octet() * 37;
    const QByteArrayView corps = entree.reste();
    {
        QFile f(chemin());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(corps.data(), corps.size());
    }

    // The raw events, in small blocks.
    try {
        LecteurXml lecteur(chemin(), {.tailleDeBloc = bloc, .texteMax = 4096, .silenceMax = 64 * 1024});
        for (auto lot = lecteur.lotSuivant(); !lot.empty(); lot = lecteur.lotSuivant())
            for (const EvenementXml &e : lot)
                for (const auto &attribut : e.attributs)
                    comparerLesHeures(attribut.second);
    } catch (const ErreurXml &) {
    }

    // The guide reader, over all time.
    LectureXmltv lecture;
    try {
        lireProgrammesXmltv(
            chemin(), {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}, {},
            [](const ProgrammeXmltv &p) {
                // A programme has its title; a bound has none, nor any stop.
                if ((p.fin && *p.fin < p.debut) || p.titre.empty() != p.borne || (p.borne && p.fin))
                    desaccord("programme garde", QString::number(p.debut),
                              p.fin ? QString::number(*p.fin) : u"sans fin"_qs);
            },
            lecture);
    } catch (const ErreurXml &) {
    }
    // Each line of the input as a time, too.
    for (qsizetype i = 0; i < corps.size();) {
        qsizetype fin = corps.indexOf('\n', i);
        if (fin < 0)
            fin = corps.size();
        if (fin - i < 64)
            comparerLesHeures(std::string_view(corps.data() + i, std::size_t(fin - i)));
        i = fin + 1;
    }
    return 0;
}
