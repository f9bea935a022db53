// labels: unit
// The body guard: each refusal with its message, the edges of each bound, and
// chunks cut anywhere giving the same verdict as the whole body.
#include "data/import/garde_corps.h"
#include "support/echec.h"

#include <QByteArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using namespace quelso;

namespace {

// The verdict of the guard on `morceaux`: nothing, or the refusal's message.
std::optional<QString> verdict(GardeDuCorps garde, const std::vector<QByteArray> &morceaux)
{
    const auto e = test::echecDe<CorpsRefuse>([&] {
        for (const QByteArray &m : morceaux)
            garde.bloc(m);
    });
    return e ? std::optional<QString>(e->message()) : std::nullopt;
}

std::optional<QString> verdict(FormeDeCorps forme, const QByteArray &corps, qint64 plafond = 1 << 30)
{
    return verdict(GardeDuCorps(forme, plafond), {corps});
}

const QString kBinaireListe =
    QStringLiteral("La réponse n'est pas une liste M3U : elle contient des octets binaires. Le catalogue est conservé.");
const QString kVideoListe = QStringLiteral("La réponse n'est pas une liste M3U : elle contient des octets binaires (un "
                                           "flux vidéo ?). Le catalogue est conservé.");
const QString kBinaireGuide =
    QStringLiteral("La réponse n'est pas du XMLTV : elle contient des octets binaires. Le guide est conservé.");
const QString kVideoGuide = QStringLiteral(
    "La réponse n'est pas du XMLTV : elle contient des octets binaires (un flux vidéo ?). Le guide est conservé.");
const QString kGzipListe = QStringLiteral("La réponse n'est pas une liste M3U lisible : elle est compressée (gzip), ce "
                                          "qui n'est pas pris en charge. Le catalogue est conservé.");
const QString kGzipGuide = QStringLiteral("La réponse n'est pas du XMLTV lisible : c'est un guide compressé (gzip, .gz), "
                                          "qui n'est pas pris en charge. Le guide est conservé.");
const QString kSansLigne = QStringLiteral(
    "La réponse n'est pas une liste M3U : plus d'un mégaoctet sans une fin de ligne. Le catalogue est conservé.");
const QString kSansBalise =
    QStringLiteral("La réponse n'est pas du XMLTV : plus d'un mégaoctet sans une balise. Le guide est conservé.");

} // namespace

TEST(GardeDuCorps, FormesEtPlafondsDesDeuxUsages)
{
    EXPECT_EQ(texteDeForme(FormeDeCorps::m3u), u"FormeDeCorps.m3u");
    EXPECT_EQ(texteDeForme(FormeDeCorps::xmltv), u"FormeDeCorps.xmltv");
    EXPECT_EQ(GardeDuCorps::pourListe().forme(), FormeDeCorps::m3u);
    EXPECT_EQ(GardeDuCorps::pourListe().plafond(), 536870912);
    EXPECT_EQ(GardeDuCorps::pourGuide().forme(), FormeDeCorps::xmltv);
    EXPECT_EQ(GardeDuCorps::pourGuide().plafond(), 2147483648);
    const GardeDuCorps neuve = GardeDuCorps::pourGuide();
    EXPECT_EQ(neuve.recus(), 0);
    EXPECT_EQ(neuve.suite(), 0);
    EXPECT_EQ(neuve.premierOctet(), -1);
}

TEST(GardeDuCorps, UneListeDeJuste512MoPasseEtUnOctetDePlusLaRefuse)
{
    // Real sizes: the message gives the ceiling in MiB.
    GardeDuCorps garde = GardeDuCorps::pourListe();
    const QByteArray mio = QByteArray("#EXTINF:-1,Chaine\n").repeated(1048576 / 18 + 1).left(1048576);
    for (int i = 0; i < 512; ++i)
        garde.bloc(mio);
    EXPECT_EQ(garde.recus(), 536870912);
    const auto refus = test::echecDe<CorpsRefuse>([&] { garde.bloc("x"); });
    ASSERT_TRUE(refus);
    EXPECT_EQ(refus->message(), u"La réponse dépasse 512 Mo : ce n'est pas une liste M3U (flux sans fin ?). Le "
                                u"catalogue est conservé.");

    // The guide's text; a ceiling that is not a whole number of MiB is rounded down.
    EXPECT_EQ(verdict(FormeDeCorps::xmltv, QByteArray(10, '<'), 3 * 1048576 + 5), std::nullopt);
    EXPECT_EQ(verdict(GardeDuCorps(FormeDeCorps::xmltv, 3 * 1048576 + 5), {QByteArray(3 * 1048576 + 6, '<')}),
              u"La réponse dépasse 3 Mo : ce n'est pas du XMLTV (flux sans fin ?). Le guide est conservé.");
}

TEST(GardeDuCorps, SignatureGzipMemeCoupeeEntreDeuxMorceaux)
{
    const QByteArray gzip("\x1f\x8b\x08\x00\x00\x00", 6);
    EXPECT_EQ(verdict(FormeDeCorps::xmltv, gzip), kGzipGuide);
    EXPECT_EQ(verdict(FormeDeCorps::m3u, gzip), kGzipListe);
    EXPECT_EQ(verdict(GardeDuCorps::pourGuide(), {QByteArray("\x1f", 1), QByteArray("\x8b\x08", 2)}), kGzipGuide);
    EXPECT_EQ(verdict(GardeDuCorps::pourGuide(), {QByteArray(), QByteArray("\x1f", 1), QByteArray(),
                                                  QByteArray("\x8b", 1)}),
              kGzipGuide);
    // Only at the body's start: the same two bytes later are text.
    EXPECT_EQ(verdict(FormeDeCorps::xmltv, QByteArray("<a>\x1f\x8b", 5)), std::nullopt);
    EXPECT_EQ(verdict(FormeDeCorps::xmltv, QByteArray("\x1f", 1)), std::nullopt);
}

TEST(GardeDuCorps, OctetNulAvecOuSansIndiceVideo)
{
    struct Cas {
        FormeDeCorps forme;
        QByteArray corps;
        std::optional<QString> attendu;
    };
    const std::vector<Cas> cas{
        {FormeDeCorps::m3u, QByteArray("\x47\x40\x11\x10\x00\x42", 6), kVideoListe},
        {FormeDeCorps::xmltv, QByteArray("\x47\x40\x11\x10\x00\x42", 6), kVideoGuide},
        {FormeDeCorps::m3u, QByteArray("#EXTM3U\n\x00", 9), kBinaireListe},
        {FormeDeCorps::xmltv, QByteArray("<tv>\x00</tv>", 10), kBinaireGuide},
        {FormeDeCorps::xmltv, QByteArray("\x00", 1), kBinaireGuide},
        // Every other control byte is accepted (only 0 is binary).
        {FormeDeCorps::m3u, [] {
             QByteArray b;
             for (char c = 1; c < 32; ++c)
                 b.append(c);
             return b;
         }(),
         std::nullopt},
        {FormeDeCorps::xmltv, QByteArray("\x47<tv/>\x01\x1f\x7f\xff", 10), std::nullopt},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(verdict(c.forme, c.corps), c.attendu) << c.corps.toHex().toStdString();
        // Byte by byte: the same verdict.
        std::vector<QByteArray> octets;
        for (const char o : c.corps)
            octets.emplace_back(1, o);
        EXPECT_EQ(verdict(GardeDuCorps(c.forme, 1 << 30), octets), c.attendu) << c.corps.toHex().toStdString();
    }
}

TEST(GardeDuCorps, LongueurSansSeparateur)
{
    const qint64 borne = GardeDuCorps::kPlusLongueSuite;
    ASSERT_EQ(borne, 1048576);
    // Playlist: line feeds and carriage returns both end a line.
    EXPECT_EQ(verdict(FormeDeCorps::m3u, QByteArray(borne, 'a')), std::nullopt);
    EXPECT_EQ(verdict(FormeDeCorps::m3u, QByteArray(borne + 1, 'a')), kSansLigne);
    EXPECT_EQ(verdict(FormeDeCorps::m3u, QByteArray(borne, 'a') + '\r' + QByteArray(borne, 'b') + '\n'
                                             + QByteArray(borne, 'c')),
              std::nullopt);
    // Across chunks, the run goes on.
    EXPECT_EQ(verdict(GardeDuCorps(FormeDeCorps::m3u, 1 << 30),
                      {QByteArray(borne - 10, 'a'), QByteArray(10, 'a'), QByteArray(1, '\n'), QByteArray(borne, 'a')}),
              std::nullopt);
    EXPECT_EQ(verdict(GardeDuCorps(FormeDeCorps::m3u, 1 << 30), {QByteArray(borne - 10, 'a'), QByteArray(11, 'a')}),
              kSansLigne);
    // A guide of one line passes while a "<" comes at least every MiB; line
    // ends do not count there.
    QByteArray guide;
    for (int i = 0; i < 3; ++i)
        guide += '<' + QByteArray(borne, 'x');
    EXPECT_EQ(verdict(FormeDeCorps::xmltv, guide), std::nullopt);
    EXPECT_EQ(verdict(FormeDeCorps::xmltv, '<' + QByteArray(borne / 2, '\n') + QByteArray(borne / 2 + 1, 'x')),
              kSansBalise);
    // The first fault in byte order decides: a run passing its bound before a
    // byte 0 is the missing separator, a byte 0 before it is binary.
    EXPECT_EQ(verdict(FormeDeCorps::xmltv, QByteArray(borne + 1, 'x') + '\0'), kSansBalise);
    EXPECT_EQ(verdict(FormeDeCorps::xmltv, QByteArray(borne - 1, 'x') + '\0' + QByteArray(10, 'x')), kBinaireGuide);
}
