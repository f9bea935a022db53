// labels: unit
// Reading XMLTV: its times, the guide address of a source, and which
// programmes of a file are kept, on small cases and on every real sample.
#include "data/import/guide_xmltv.h"
#include "data/import/xml_lecteur.h"
#include "data/models.h"
#include "support/dossier_temporaire.h"
#include "support/echec.h"

#include <QDateTime>
#include <QFile>
#include <QUrlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quelso;

namespace {

qint64 utc(int a, int mo, int j, int h, int mi, int s = 0)
{
    return QDateTime(QDate(a, mo, j), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

struct Garde {
    std::string canal;
    qint64 debut;
    std::optional<qint64> fin;
    std::string titre;
    std::optional<std::string> description;
    bool operator==(const Garde &) const = default;
};

void PrintTo(const Garde &g, std::ostream *os)
{
    *os << g.canal << " " << g.debut << "-" << (g.fin ? std::to_string(*g.fin) : "?") << " [" << g.titre << "] ["
        << g.description.value_or("(aucune)") << "]";
}

constexpr FenetreDuGuide kToujours{-(1LL << 40), 1LL << 40};

// The programmes handed over to be kept; the bounds go to `bornes`.
std::vector<Garde> lire(const QString &chemin, FenetreDuGuide fenetre, LectureXmltv &lecture,
                        std::vector<std::pair<std::string, qint64>> *bornes = nullptr)
{
    std::vector<Garde> gardes;
    lireProgrammesXmltv(chemin, fenetre, {},
                        [&](const ProgrammeXmltv &p) {
                            if (p.borne) {
                                EXPECT_TRUE(p.titre.empty());
                                if (bornes)
                                    bornes->emplace_back(std::string(p.canal), p.debut);
                                return;
                            }
                            gardes.push_back({std::string(p.canal), p.debut, p.fin, std::string(p.titre),
                                              p.description ? std::optional<std::string>(*p.description)
                                                            : std::nullopt});
                        },
                        lecture);
    EXPECT_EQ(lecture.gardes, qint64(gardes.size()));
    return gardes;
}

class LectureDuGuide : public test::DossierTemporaire {
protected:
    QString fichier(const std::string &contenu)
    {
        return creerFichier(QStringLiteral("guide.xml"), QByteArrayView(contenu.data(), qsizetype(contenu.size())));
    }
};

} // namespace

TEST(ParseXmltvDate, FormesDeLHeure)
{
    struct Cas {
        QString texte;
        std::optional<qint64> attendu;
    };
    const std::vector<Cas> cas{
        {QStringLiteral("20240301120000 +0100"), utc(2024, 3, 1, 11, 0)},
        {QStringLiteral("20240301120000"), utc(2024, 3, 1, 12, 0)},
        {QStringLiteral("20240301120000 -05:30"), utc(2024, 3, 1, 17, 30)},
        {QStringLiteral("20240301120000 +01"), utc(2024, 3, 1, 11, 0)},
        {QStringLiteral("20240301120000 +1"), utc(2024, 3, 1, 12, 0)},
        {QStringLiteral("2024030112000"), std::nullopt},
        {QStringLiteral("2024030112000a"), std::nullopt},
        {QStringLiteral("2024-3-01120000"), std::nullopt},
        {QStringLiteral("  20240301120000+0100  "), utc(2024, 3, 1, 11, 0)},
        // The usual zone names, in any case; one not known stays UTC.
        {QStringLiteral("20240301120000 BST"), utc(2024, 3, 1, 11, 0)},
        {QStringLiteral("20240301120000 cet"), utc(2024, 3, 1, 11, 0)},
        {QStringLiteral("20240301120000 EST"), utc(2024, 3, 1, 17, 0)},
        {QStringLiteral("20240301120000 GMT"), utc(2024, 3, 1, 12, 0)},
        {QStringLiteral("20240301120000 XYZ"), utc(2024, 3, 1, 12, 0)},
        // Shortened forms: the fields left out are the first of their kind.
        {QStringLiteral("200202240000 +0100"), utc(2002, 2, 23, 23, 0)},
        {QStringLiteral("200006031633"), utc(2000, 6, 3, 16, 33)},
        {QStringLiteral("2024030112"), utc(2024, 3, 1, 12, 0)},
        {QStringLiteral("2024030112 BST"), utc(2024, 3, 1, 11, 0)},
        {QStringLiteral("20240301"), utc(2024, 3, 1, 0, 0)},
        {QStringLiteral("202403"), utc(2024, 3, 1, 0, 0)},
        {QStringLiteral("2024 -0100"), utc(2024, 1, 1, 1, 0)},
        {QStringLiteral("200202240000 XYZ"), utc(2002, 2, 24, 0, 0)},
        {QStringLiteral("202403011"), std::nullopt},
        {QStringLiteral("202"), std::nullopt},
        {QStringLiteral("2024030112 +1"), std::nullopt},
        {QStringLiteral("2024030112x"), std::nullopt},
        {QStringLiteral("20240301120000 +01xx"), utc(2024, 3, 1, 12, 0)},
        {QStringLiteral("20240301120000 +0130"), utc(2024, 3, 1, 10, 30)},
        {QStringLiteral("20030512233500 -0400"), utc(2003, 5, 13, 3, 35)},
        // Offsets no zone has make the time unreadable.
        {QStringLiteral("20240301120000 +1400"), utc(2024, 2, 29, 22, 0)},
        {QStringLiteral("20240301120000 -1200"), utc(2024, 3, 2, 0, 0)},
        {QStringLiteral("20240301120000 +9999"), std::nullopt},
        {QStringLiteral("20240301120000 +1500"), std::nullopt},
        {QStringLiteral("20240301120000 +1401"), std::nullopt},
        {QStringLiteral("20240301120000 -1201"), std::nullopt},
        {QStringLiteral("20240301120000 +0160"), std::nullopt},
        {QStringLiteral("20240301120000 +15"), std::nullopt},
        // Out-of-range fields roll over as calendar arithmetic does.
        {QStringLiteral("20241301000000"), utc(2025, 1, 1, 0, 0)},
        {QStringLiteral("20240230250000"), utc(2024, 3, 2, 1, 0)},
        {QStringLiteral("20240300000000"), utc(2024, 2, 29, 0, 0)},
        {QStringLiteral("19691231235959"), -1},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("null"), std::nullopt},
        // Both forms count characters in UTF-16 code units, not bytes.
        {QStringLiteral("20240301120000 +01é"), utc(2024, 3, 1, 11, 0)},
        {QStringLiteral("20240301120000 +01:é"), utc(2024, 3, 1, 11, 0)},
        {QStringLiteral("20240301120000 +1é"), utc(2024, 3, 1, 12, 0)},
        {QStringLiteral("20240301120000 +0é30"), utc(2024, 3, 1, 12, 0)},
        {QString::fromUtf8("20240301120000 +01\U0001F600"), utc(2024, 3, 1, 12, 0)},
        {QString::fromUtf8("20240301120000 +0\U0001F600"), utc(2024, 3, 1, 12, 0)},
        {QStringLiteral("2024030112000é"), std::nullopt},
        {QStringLiteral("20240301120000\u00A0+0100\u3000"), utc(2024, 3, 1, 11, 0)},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(parseXmltvDate(QStringView(c.texte)), c.attendu) << c.texte.toStdString();
        EXPECT_EQ(parseXmltvDate(std::string_view(c.texte.toStdString())), c.attendu) << c.texte.toStdString();
    }
    // What was read as UTC for want of a zone known is said so.
    for (const char *inconnu : {"20240301120000 XYZ", "20240301120000 +1", "20240301120000 +01xx", "200202240000 IST"})
        EXPECT_TRUE(lireHeureXmltv(std::string_view(inconnu))->fuseauInconnu) << inconnu;
    for (const char *connu : {"20240301120000", "20240301120000 +0100", "20240301120000 BST", "2024030112", "20240301 z"})
        EXPECT_FALSE(lireHeureXmltv(std::string_view(connu))->fuseauInconnu) << connu;
}

TEST(AdresseDuGuide, SelonLaSource)
{
    Source m3u;
    m3u.kind = SourceKind::m3u;
    EXPECT_EQ(adresseDuGuide(m3u), std::nullopt);
    m3u.epgUrl = QString();
    EXPECT_EQ(adresseDuGuide(m3u), std::nullopt);
    m3u.epgUrl = QStringLiteral("http://guide.example/epg.xml?k=1");
    EXPECT_EQ(adresseDuGuide(m3u), QStringLiteral("http://guide.example/epg.xml?k=1"));

    Source xtream;
    xtream.kind = SourceKind::xtream;
    xtream.username = QStringLiteral("lea");
    xtream.password = QStringLiteral("s3cret");
    EXPECT_EQ(adresseDuGuide(xtream), std::nullopt);
    xtream.server = QStringLiteral("http://panel.example:8080");
    // Ordinary credentials give the same bytes as before encoding.
    EXPECT_EQ(adresseDuGuide(xtream), QStringLiteral("http://panel.example:8080/xmltv.php?username=lea&password=s3cret"));
    xtream.username = QStringLiteral("léa r");
    xtream.password = QStringLiteral("p&ss#1=?+");
    const QString adresse = *adresseDuGuide(xtream);
    EXPECT_EQ(adresse, QStringLiteral("http://panel.example:8080/xmltv.php?username=l%C3%A9a%20r&password=p%26ss%231%3D%3F%2B"));
    const QUrlQuery requete(QUrl(adresse).query());
    EXPECT_EQ(requete.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), QStringLiteral("p&ss#1=?+"));
    EXPECT_EQ(requete.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), QStringLiteral("léa r"));
}

TEST(RognerUtf8, BlancsEcmaScript)
{
    EXPECT_EQ(rognerUtf8("  \t\n a b \r\n"), "a b");
    EXPECT_EQ(rognerUtf8("\xC2\xA0\xE3\x80\x80x\xEF\xBB\xBF\xE2\x80\xA8"), "x");
    EXPECT_EQ(rognerUtf8("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(rognerUtf8("   "), "");
    EXPECT_EQ(rognerUtf8(""), "");
}

TEST_F(LectureDuGuide, ProgrammesGardesSelonLaFenetreEtLeurTitre)
{
    const std::string doc = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
 <channel id="c"><display-name>C</display-name></channel>
 <programme start="20240301100000 +0000" stop="20240301110000 +0000" channel="Fin.Au.Debut"><title>avant</title></programme>
 <programme start="20240301100000 +0000" stop="20240301110001 +0000" channel="Touche.Le.Debut"><title>chevauche</title></programme>
 <programme start="20240301200000 +0000" stop="20240301210000 +0000" channel="Debut.A.La.Fin"><title>apres</title></programme>
 <programme start="20240301195959 +0000" stop="20240301210000 +0000" channel="c"><title>juste</title></programme>
 <programme start="20240301120000 +0000" channel="c"><title>sans fin</title></programme>
 <programme start="20240301120000 +0000" stop="null" channel="c"><title>fin nulle</title></programme>
 <programme stop="20240301130000 +0000" channel="c"><title>sans debut</title></programme>
 <programme start="20240301120000 +0000" stop="20240301130000 +0000"><title>sans chaine</title></programme>
 <programme start="2024030112" stop="202403011300 +0000" channel="c"><title>heure courte</title></programme>
 <programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="c"><title>   </title><desc>blancs</desc></programme>
 <programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="c"><title lang="fr"> Journal </title><title lang="en">News</title><desc lang="fr">  Les titres.
  </desc><desc lang="en">Headlines</desc></programme>
 <programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="c"><title lang="fr"></title><title>B</title><desc>  </desc></programme>
 <programme start="20240301120000 +0000" stop="20240301120000 +0000" channel="c"><title>Zero <b>gras</b> apres</title><desc>d<i>x</i>e</desc></programme>
 <programme start="20240301120000 +0000" stop="20240301130000 +0000" channel=" Espaces "><title>A<![CDATA[ & ]]>B&amp;C & D</title></programme>
 <programme start="20240301130000 +0000" stop="20240301120000 +0000" channel="c"><title>a l envers</title></programme>
 <programme start="20240301130000 +0000" stop="20240301125959 +0000" channel="c"><title>a l envers</title></programme>
 <programme start="20240301120000 +9999" stop="20240301130000 +0000" channel="c"><title>decalage fou</title></programme>
 <programme start="20240301120000 BST" stop="20240301130000 XYZ" channel="z"><title>fuseaux</title></programme>
 <programme start="20240228120000 +0000" channel="c"><title>sans fin trop tot</title></programme>
 <programme start="20240301050000 +0000" stop="20240301060000 +0000" channel="c"><title>borne avant</title></programme>
 <programme start="20240302050000 +0000" stop="20240302060000 +0000" channel="c"><title>borne apres</title></programme>
 <programme start="20240303050000 +0000" stop="20240303060000 +0000" channel="c"><title>trop loin</title></programme>
</tv>)";
    LectureXmltv lecture;
    std::vector<std::pair<std::string, qint64>> bornes;
    const std::vector<Garde> gardes =
        lire(fichier(doc), {utc(2024, 3, 1, 11, 0), utc(2024, 3, 1, 20, 0)}, lecture, &bornes);
    const qint64 midi = utc(2024, 3, 1, 12, 0);
    const qint64 treize = utc(2024, 3, 1, 13, 0);
    const std::vector<Garde> attendus{
        {"Touche.Le.Debut", utc(2024, 3, 1, 10, 0), utc(2024, 3, 1, 11, 0, 1), "chevauche", std::nullopt},
        {"c", utc(2024, 3, 1, 19, 59, 59), utc(2024, 3, 1, 21, 0), "juste", std::nullopt},
        // No stop, or none readable: its end comes from the next start of its channel.
        {"c", midi, std::nullopt, "sans fin", std::nullopt},
        {"c", midi, std::nullopt, "fin nulle", std::nullopt},
        {"c", midi, treize, "heure courte", std::nullopt},
        {"c", midi, treize, "Journal", "Les titres."},
        {"c", midi, treize, "B", std::nullopt},
        // A child element stops the collection of its parent's text.
        {"c", midi, midi, "Zero", "d"},
        {" Espaces ", midi, treize, "A & B&C & D", std::nullopt},
        {"z", utc(2024, 3, 1, 11, 0), treize, "fuseaux", std::nullopt},
    };
    EXPECT_EQ(gardes, attendus);
    // The starts around the window that may end a programme without stop.
    const std::vector<std::pair<std::string, qint64>> bornesAttendues{
        {"Fin.Au.Debut", utc(2024, 3, 1, 10, 0)}, {"Debut.A.La.Fin", utc(2024, 3, 1, 20, 0)},
        {"c", midi},                               {"c", utc(2024, 3, 1, 5, 0)},
        {"c", utc(2024, 3, 2, 5, 0)}};
    EXPECT_EQ(bornes, bornesAttendues);
    EXPECT_TRUE(lecture.vu);
    EXPECT_EQ(lecture.sansFin, 2);
    EXPECT_EQ(lecture.aLEnvers, 2);
    // The mad offset and the missing start.
    EXPECT_EQ(lecture.debutsIllisibles, 2);
    EXPECT_EQ(lecture.sansChaine, 1);
    EXPECT_EQ(lecture.sansTitre, 1);
    EXPECT_EQ(lecture.fuseauxInconnus, 1);
    EXPECT_EQ(lecture.esperluettes, 1);
    EXPECT_EQ(lecture.fautes, 0);
    EXPECT_EQ(lecture.lus, 22);
}

TEST_F(LectureDuGuide, UneFauteNeCouteQueLeProgrammeQuElleCasse)
{
    const std::string doc = "<?xml version=\"1.0\"?>\n<tv>\n"
                            "<programme start=\"20240301120000\" channel=\"Home & Health\"><title>Tom & Jerry</title>"
                            "</programme>\n"
                            "<programme start=\"20240301130000\" channel=\"a\"><title><img src=\"x.gif\">&amp;nbsp;Film"
                            "</title></programme>\n"
                            "<programme start=\"20240301140000\" channel=\"a\" x><title>Casse</title></programme>\n"
                            "<programme start=\"20240301150000\" channel=\"a\"><title>Apres</title></programme>\n"
                            "</tv>\n";
    LectureXmltv lecture;
    const std::vector<Garde> gardes = lire(fichier(doc), kToujours, lecture);
    ASSERT_EQ(gardes.size(), 2U);
    EXPECT_EQ(gardes[0].canal, "Home & Health");
    EXPECT_EQ(gardes[0].titre, "Tom & Jerry");
    EXPECT_EQ(gardes[1].titre, "Apres");
    EXPECT_EQ(lecture.fautes, 2);
    EXPECT_EQ(lecture.perdus, 2);
    EXPECT_EQ(lecture.esperluettes, 2);
    EXPECT_EQ(lecture.lus, 2);
}

TEST_F(LectureDuGuide, VuSeulementAvecTvOuProgramme)
{
    LectureXmltv html;
    EXPECT_TRUE(lire(fichier("<html><head><title>Erreur</title></head><body>tv</body></html>"), kToujours, html).empty());
    EXPECT_FALSE(html.vu);
    LectureXmltv vide;
    lire(fichier("<tv/>"), kToujours, vide);
    EXPECT_TRUE(vide.vu);
    LectureXmltv seul;
    EXPECT_EQ(lire(fichier("<programme start=\"20240301120000\" stop=\"20240301130000\" channel=\"c\"><title>t</title>"
                           "</programme>"),
                   kToujours, seul)
                  .size(),
              1U);
    EXPECT_TRUE(seul.vu);
}

TEST_F(LectureDuGuide, ArretEntreDeuxLots)
{
    std::string doc = "<tv>";
    for (int i = 0; i < 20000; ++i)
        doc += "<programme start=\"20240301120000\" stop=\"20240301130000\" channel=\"c\"><title>t</title></programme>";
    doc += "</tv>";
    const QString chemin = fichier(doc);
    int lots = 0;
    qint64 gardesAuDernierLot = 0;
    LectureXmltv lecture;
    struct Arret {};
    EXPECT_THROW(lireProgrammesXmltv(
                     chemin, kToujours,
                     [&] {
                         gardesAuDernierLot = lecture.gardes;
                         if (++lots == 3)
                             throw Arret{};
                     },
                     [](const ProgrammeXmltv &) {}, lecture),
                 Arret);
    EXPECT_GT(gardesAuDernierLot, 0);
    EXPECT_LT(gardesAuDernierLot, 20000);
    EXPECT_EQ(lecture.gardes, gardesAuDernierLot);
}

TEST_F(LectureDuGuide, EchantillonsReels)
{
    struct Cas {
        const char *fichier;
        std::size_t gardes;
        std::optional<Garde> premier;
    };
    // Programmes without stop are kept, 12-digit times read, "BST" is an hour
    // ahead of UTC.
    const std::vector<Cas> cas{
        {"xmltv-project_amp.xml", 2,
         Garde{"bbc2.bbc.co.uk", utc(2001, 8, 28, 23, 5), std::nullopt, "Ampersand Land",
               "& hello && there &amp; everyone <\n      &< <amp;"}},
        {"xmltv-project_attrs.xml", 1, Garde{"bbc2.bbc.co.uk", utc(2001, 8, 28, 23, 5), utc(2001, 8, 28, 23, 30),
                                             "Attrib Rameau", {}}},
        {"xmltv-project_clump.xml", 2,
         Garde{"foo", utc(2002, 4, 20, 17, 25), utc(2002, 4, 20, 18, 0), "First in clump", {}}},
        {"xmltv-project_dups.xml", 7, Garde{"1", utc(2001, 12, 28, 11, 31, 0), std::nullopt, "A", {}}},
        {"xmltv-project_empty.xml", 0, {}},
        {"xmltv-project_intervals.xml", 6,
         Garde{"0", utc(2003, 2, 16, 13, 0), std::nullopt, "On 'before' but not 'after' 13:30.", {}}},
        {"xmltv-project_sort.xml", 4,
         Garde{"carlton.com", utc(2001, 12, 18, 4, 5), std::nullopt, "ITV Nightscreen",
               "Behind the scenes of ITV programmes, a guide to films being shown on the small screen, plus recipes "
               "and facts"}},
        {"xmltv-project_test.xml", 1, Garde{"3sat.de", utc(2000, 6, 3, 16, 33), std::nullopt, "blah", "Blah Blah Blah."}},
        {"xmltv-project_test_livre.xml", 1,
         Garde{"south-east.bbc1.bbc.co.uk", utc(2001, 12, 11, 18, 0), std::nullopt, "\xC2\xA3", {}}},
        {"xmltv-project_whitespace.xml", 5, Garde{"foo.tv", utc(2001, 8, 28, 23, 5), std::nullopt, "T", "Blah."}},
        {"jellyfin-xmltv_schedulesdirect_bom.xml", 2,
         Garde{"EPG123.10108.schedulesdirect.org", utc(2020, 7, 29, 0, 0), utc(2020, 7, 29, 1, 0), "Match Game",
               "Celebrity panelists include Tituss Burgess, Jane Krakowski, Sasheer Zamata, Darrell Hammond, Rick Fox "
               "and Constance Zimmer."}},
        {"iptv-org-epg_programme-tv.net_2021-03-12.xml", 9204,
         Garde{"13emeRue.fr", utc(2021, 3, 12, 0, 35), utc(2021, 3, 12, 2, 10), "Meurtres à Saint-Malo", {}}},
    };
    for (const Cas &c : cas) {
        LectureXmltv lecture;
        const auto gardes = lire(test::donneeDeTest(QStringLiteral("xmltv/") + c.fichier), kToujours, lecture);
        EXPECT_TRUE(lecture.vu) << c.fichier;
        EXPECT_EQ(gardes.size(), c.gardes) << c.fichier;
        if (c.premier && !gardes.empty()) {
            EXPECT_EQ(gardes.front(), *c.premier) << c.fichier;
        }
    }

    // The Latin-1 sample's title is the pound sign.
    LecteurXml livre(test::donneeDeTest(QStringLiteral("xmltv/xmltv-project_test_livre.xml")));
    std::vector<std::string> textes;
    for (auto lot = livre.lotSuivant(); !lot.empty(); lot = livre.lotSuivant())
        for (const EvenementXml &e : lot)
            if (e.genre == EvenementXml::Genre::texte && !rognerUtf8(e.texte).empty())
                textes.push_back(e.texte);
    EXPECT_EQ(textes, std::vector<std::string>{"\xC2\xA3"});

    // The broken real guide (raw "&" in channel ids and names, HTML inside
    // titles, stop="null" everywhere): the programmes with an image inside
    // their title are lost, every other one is read, without its stop.
    LectureXmltv casse;
    const auto gardes = lire(test::donneeDeTest(QStringLiteral("xmltv/iptv-org-epg_tvguide.co.uk_2021-03.xml")),
                             kToujours, casse);
    EXPECT_TRUE(casse.vu);
    // 379 of its 9,482 programmes hold an <img> in their title.
    EXPECT_EQ(casse.perdus, 379);
    EXPECT_EQ(casse.fautes, 379);
    EXPECT_EQ(casse.lus, 9482 - 379);
    EXPECT_EQ(casse.gardes, casse.sansFin);
    EXPECT_GT(casse.esperluettes, 0);
    EXPECT_EQ(qint64(gardes.size()) + casse.sansTitre, casse.lus);
}
