// labels: unit
// The XML reader: bytes decoded before expat sees them, bare ampersands read
// as text, events merged and batched the same whatever the block size,
// nothing outside the file read, entity expansion bounded, faults reported
// with their place, and the reading resumed after them when asked.
#include "data/import/xml_decodage.h"
#include "data/import/xml_lecteur.h"
#include "support/dossier_temporaire.h"
#include "support/echec.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quelso;
using ::testing::HasSubstr;

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Decodes `octets` fed in pieces of `pas` bytes (0: whole), the way the
// reader does: the cut end of a sequence is given again with what follows.
std::string decoder(CodageXml codage, const std::string &octets, std::size_t pas = 0)
{
    DecodeurXml d(codage);
    std::string sortie;
    std::string attente;
    std::size_t i = 0;
    do {
        const std::size_t n = pas == 0 ? octets.size() : std::min(pas, octets.size() - i);
        attente += octets.substr(i, n);
        i += n;
        const bool fin = i >= octets.size();
        std::string tampon(attente.size() * DecodeurXml::kExpansion + 1, '\0');
        std::size_t consommes = 0;
        tampon.resize(d.decoder(QByteArrayView(attente.data(), qsizetype(attente.size())), tampon.data(), fin,
                                consommes));
        sortie += tampon;
        attente.erase(0, consommes);
        if (fin) {
            EXPECT_TRUE(attente.empty());
            break;
        }
    } while (true);
    return sortie;
}

// One event written compactly: "<nom a=v>", "</nom>", "texte".
std::string ecrire(const EvenementXml &e)
{
    switch (e.genre) {
    case EvenementXml::Genre::debut: {
        std::string s = "<" + e.nom;
        for (const auto &[n, v] : e.attributs)
            s += " " + n + "=" + v;
        return s + ">";
    }
    case EvenementXml::Genre::fin:
        return "</" + e.nom + ">";
    case EvenementXml::Genre::texte:
        return e.texte;
    case EvenementXml::Genre::faute:
        return "!" + std::to_string(e.ligne) + (e.nom.empty() ? "" : " " + e.nom);
    }
    return {};
}

struct Lecture {
    std::vector<std::string> evenements;
    int lots = 0;
};

Lecture lire(const QString &chemin, OptionsLecteurXml options = {})
{
    LecteurXml lecteur(chemin, options);
    Lecture l;
    for (;;) {
        const auto lot = lecteur.lotSuivant();
        if (lot.empty())
            break;
        ++l.lots;
        for (const EvenementXml &e : lot) {
            // Adjacent texts are always merged, also across batches.
            if (e.genre == EvenementXml::Genre::texte && !l.evenements.empty() && l.evenements.back()[0] != '<'
                && l.evenements.back()[0] != '!')
                ADD_FAILURE() << "two text events in a row: " << l.evenements.back() << " | " << e.texte;
            l.evenements.push_back(ecrire(e));
        }
    }
    EXPECT_TRUE(lecteur.lotSuivant().empty());
    return l;
}

class LecteurXmlTest : public test::DossierTemporaire {
protected:
    QString fichier(const std::string &contenu, const QString &nom = QStringLiteral("doc.xml"))
    {
        return creerFichier(nom, QByteArrayView(contenu.data(), qsizetype(contenu.size())));
    }
};

} // namespace

TEST(DecodeurXml, Utf8ValideEtOctetsFautifs)
{
    struct Cas {
        std::string entree;
        std::string sortie;
    };
    const std::vector<Cas> cas{
        {"a\tb\nc\rd", "a\tb\nc\rd"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBA", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBA"},
        // A stray Latin-1 byte, a lone continuation byte, an invalid lead.
        {"caf\xE9!", "caf" + kFffd + "!"},
        {"a\x80z", "a" + kFffd + "z"},
        {"\xFF\xFE", kFffd + kFffd},
        // Overlong forms, surrogates and code points past U+10FFFF.
        {"\xC0\xAF", kFffd + kFffd},
        {"\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        // A sequence cut short: one replacement for its valid start, then
        // the byte that broke it is read again.
        {"\xE2\x82z", kFffd + "z"},
        {"\xF0\x9F\x93<", kFffd + "<"},
        {"fin\xE2\x82", "fin" + kFffd},
        // Characters XML does not allow.
        {std::string("a\x01\x08\x0B\x0C\x1F", 6) + "b", "a" + kFffd + kFffd + kFffd + kFffd + kFffd + "b"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", kFffd + kFffd + kFffd},
        {"\x7F\xC2\x85", "\x7F\xC2\x85"},
    };
    for (const Cas &c : cas) {
        const std::string attendu = c.sortie;
        EXPECT_EQ(decoder(CodageXml::utf8, c.entree), attendu) << QByteArray::fromStdString(c.entree).toHex().data();
        // Cut anywhere, the same text.
        for (std::size_t pas = 1; pas < 5; ++pas)
            EXPECT_EQ(decoder(CodageXml::utf8, c.entree, pas), attendu) << "pas " << pas;
    }
    // A long mixed text through the word-at-a-time path, cut at every size.
    std::string long_;
    for (int i = 0; i < 50; ++i)
        long_ += "Journal de 20h\xC3\xA9\xE2\x82\xAC\n\x80\t<title lang=\"fr\">\x01";
    const std::string entier = decoder(CodageXml::utf8, long_);
    EXPECT_EQ(entier.find('\x01'), std::string::npos);
    for (std::size_t pas = 1; pas < 40; pas += 3)
        EXPECT_EQ(decoder(CodageXml::utf8, long_, pas), entier);
}

TEST(DecodeurXml, Windows1252)
{
    EXPECT_EQ(decoder(CodageXml::windows1252, "\xA3 5 \x80 caf\xE9 \x9C\x81\x02"),
              "\xC2\xA3 5 \xE2\x82\xAC caf\xC3\xA9 \xC5\x93\xC2\x81" + kFffd);
}

TEST(DecodeurXml, CodageAnnonce)
{
    struct Cas {
        const char *debut;
        CodageXml codage;
    };
    const std::vector<Cas> cas{
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv/>", CodageXml::windows1252},
        {"<?xml version='1.0' encoding = 'latin1' ?>", CodageXml::windows1252},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", CodageXml::windows1252},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?>", CodageXml::windows1252},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", CodageXml::utf8},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-15\"?>", CodageXml::utf8},
        {"<?xml version=\"1.0\"?><tv encoding=\"latin1\"/>", CodageXml::utf8},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", CodageXml::utf8},
        {"<tv/>", CodageXml::utf8},
        {"", CodageXml::utf8},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(codageAnnonce(QByteArrayView(c.debut)), c.codage) << c.debut;
}

// Filters `texte` given in pieces of `pas` bytes (0: whole).
std::string sansEsperluettesNues(const std::string &texte, std::size_t pas, qint64 *reparees = nullptr)
{
    EsperluettesNues filtre;
    std::string sortie;
    std::size_t i = 0;
    do {
        const std::size_t n = pas == 0 ? texte.size() : std::min(pas, texte.size() - i);
        filtre.filtrer(std::string_view(texte).substr(i, n), i + n >= texte.size(), sortie);
        i += n;
    } while (i < texte.size());
    if (reparees)
        *reparees = filtre.reparees();
    return sortie;
}

TEST(EsperluettesNues, UneEsperluetteQuiNOuvreRienEstDuTexte)
{
    struct Cas {
        std::string entree, sortie;
        qint64 reparees;
    };
    const std::vector<Cas> cas{
        {"<t>Tom & Jerry</t>", "<t>Tom &amp; Jerry</t>", 1},
        {"<c id=\"Home & Health\"/>", "<c id=\"Home &amp; Health\"/>", 1},
        {"&amp;&lt;&nbsp;&#38;&#x26;&eacute;&a.b-c_d:e;", "&amp;&lt;&nbsp;&#38;&#x26;&eacute;&a.b-c_d:e;", 0},
        {"R&D &&; &#; &#x; &#12a; &x y; &1a; fin &", "R&amp;D &amp;&amp;; &amp;#; &amp;#x; &amp;#12a; &amp;x y; &amp;1a; "
                                                   "fin &amp;", 9},
        // A CDATA section keeps its "&" as it is, and what follows it is mended again.
        {"<t><![CDATA[a & b]]> & <![CDATA[&]]]></t>", "<t><![CDATA[a & b]]> &amp; <![CDATA[&]]]></t>", 1},
        {"<![CDAT & ", "<![CDAT &amp; ", 1},
        // A name too long to be a reference is text.
        {"&" + std::string(41, 'n') + ";", "&amp;" + std::string(41, 'n') + ";", 1},
        {"&" + std::string(40, 'n') + ";", "&" + std::string(40, 'n') + ";", 0},
        {"&\xC3\xA9t\xC3\xA9; \xC3\xA9 & \xC3\xA9", "&\xC3\xA9t\xC3\xA9; \xC3\xA9 &amp; \xC3\xA9", 1},
    };
    for (const Cas &c : cas)
        for (const std::size_t pas : {0, 1, 2, 3, 5}) {
            qint64 reparees = -1;
            EXPECT_EQ(sansEsperluettesNues(c.entree, pas, &reparees), c.sortie) << c.entree << " par " << pas;
            EXPECT_EQ(reparees, c.reparees) << c.entree << " par " << pas;
        }
}

TEST_F(LecteurXmlTest, EvenementsFusionnesPareilsQuelleQueSoitLaTailleDesBlocs)
{
    const QString doc = fichier("<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                                "<!-- commentaire -->\n"
                                "<tv><programme start=\"20240301\" channel=\"a&amp;b\" \n stop='x'>"
                                "<title lang=\"fr\">Caf\xC3\xA9 &amp; <![CDATA[<cr\xC3\xA8me>]]> &#x263A;&lt;</title>"
                                "<desc/><x:y xmlns:x=\"urn:x\">t</x:y></programme></tv>");
    const std::vector<std::string> attendus{
        "<tv>", "<programme start=20240301 channel=a&b stop=x>", "<title lang=fr>",
        "Caf\xC3\xA9 & <cr\xC3\xA8me> \xE2\x98\xBA<", "</title>", "<desc>", "</desc>", "<x:y xmlns:x=urn:x>", "t",
        "</x:y>", "</programme>", "</tv>"};
    const Lecture entier = lire(doc);
    EXPECT_EQ(entier.evenements, attendus);
    EXPECT_EQ(entier.lots, 1);
    for (const std::size_t bloc : {1, 2, 3, 7, 64}) {
        const Lecture coupe = lire(doc, {.tailleDeBloc = bloc});
        EXPECT_EQ(coupe.evenements, attendus) << "bloc " << bloc;
        EXPECT_GT(coupe.lots, 1);
    }
}

TEST_F(LecteurXmlTest, OctetsFautifsRemplacesSansArreterLaLecture)
{
    const QString doc = fichier("<tv><title>Journal \xE9t\xE9 \x01 \xC3</title><t>\xF0\x9F\x93\xBA</t></tv>");
    for (const std::size_t bloc : {1, 3, 65536}) {
        LecteurXml lecteur(doc, {.tailleDeBloc = bloc});
        std::vector<std::string> textes;
        for (auto lot = lecteur.lotSuivant(); !lot.empty(); lot = lecteur.lotSuivant())
            for (const EvenementXml &e : lot)
                if (e.genre == EvenementXml::Genre::texte)
                    textes.push_back(e.texte);
        EXPECT_EQ(textes, (std::vector<std::string>{"Journal " + kFffd + "t" + kFffd + " " + kFffd + " " + kFffd,
                                                    "\xF0\x9F\x93\xBA"}));
        EXPECT_EQ(lecteur.remplacements(), 4);
    }
}

TEST_F(LecteurXmlTest, DeclarationLatin1EtMarqueUtf8)
{
    const QString latin1 = fichier("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv><t>\xA3 caf\xE9</t></tv>");
    LecteurXml l1(latin1);
    EXPECT_EQ(l1.codage(), CodageXml::windows1252);
    EXPECT_EQ(lire(latin1).evenements, (std::vector<std::string>{"<tv>", "<t>", "\xC2\xA3 caf\xC3\xA9", "</t>", "</tv>"}));

    const QString bom = fichier("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><tv a=\"\xC3\xA9\"/>",
                                QStringLiteral("bom.xml"));
    EXPECT_EQ(lire(bom).evenements, (std::vector<std::string>{"<tv a=\xC3\xA9>", "</tv>"}));
}

TEST_F(LecteurXmlTest, RienNEstLuHorsDuFichier)
{
    // An entity that points at a file, and an external DTD: neither is read.
    const QString secret = fichier("SECRET", QStringLiteral("secret.txt"));
    const QString dtd = fichier("<!ENTITY interne \"DTD LUE\">", QStringLiteral("ext.dtd"));
    const QString doc = fichier("<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"file://" + dtd.toStdString()
                                + "\" [\n<!ENTITY ext SYSTEM \"file://" + secret.toStdString()
                                + "\">\n<!ENTITY court \"ok\">\n]>\n<tv><t>[&ext;][&court;][&interne;]</t></tv>");
    const Lecture l = lire(doc);
    ASSERT_EQ(l.evenements.size(), 5U);
    EXPECT_EQ(l.evenements[2], "[][ok][&interne;]");

    // Undeclared entities, with or without a DTD, stay as written.
    const QString html = fichier("<tv><t>a&nbsp;b&eacute;</t></tv>", QStringLiteral("html.xml"));
    EXPECT_EQ(lire(html).evenements[2], "a&nbsp;b&eacute;");
}

TEST_F(LecteurXmlTest, ExpansionDEntitesBornee)
{
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY e0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">\n";
    for (int i = 1; i <= 9; ++i)
        doc += "<!ENTITY e" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k)
                s += "&e" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">\n";
    doc += "]>\n<tv>&e9;</tv>";
    const QString chemin = fichier(doc);
    const auto e = test::echecDe<ErreurXml>([&] { lire(chemin); });
    ASSERT_TRUE(e);
    EXPECT_THAT(e->detail().toStdString(), HasSubstr("amplification"));
}

TEST_F(LecteurXmlTest, DocumentMalFormeAvecSaPlace)
{
    struct Cas {
        std::string doc;
        qint64 ligne;
    };
    const std::vector<Cas> cas{
        {"<tv>\n<programme>\n<title><img src=x></title>\n</programme></tv>", 3},
        {"<tv>\n<channel id=\"A < B\"/></tv>", 2},
        {"<tv>\n</tv>\n<tv/>", 3},
        {"", 1},
        {"<tv>\n<programme>", 2},
    };
    for (const Cas &c : cas) {
        const QString chemin = fichier(c.doc);
        for (const std::size_t bloc : {2, 65536}) {
            const auto e = test::echecDe<ErreurXml>([&] { lire(chemin, {.tailleDeBloc = bloc}); });
            ASSERT_TRUE(e) << c.doc;
            EXPECT_EQ(e->ligne(), c.ligne) << c.doc;
            EXPECT_GT(e->colonne(), 0);
            EXPECT_THAT(e->message().toStdString(), HasSubstr("XML illisible ligne"));
        }
    }
    // The events before the fault are handed over first.
    LecteurXml lecteur(fichier(cas[0].doc));
    const auto lot = lecteur.lotSuivant();
    std::vector<std::string> avant;
    for (const EvenementXml &e : lot)
        avant.push_back(ecrire(e));
    EXPECT_EQ(avant, (std::vector<std::string>{"<tv>", "\n", "<programme>", "\n", "<title>"}));
    EXPECT_THROW(lecteur.lotSuivant(), ErreurXml);
    EXPECT_TRUE(lecteur.lotSuivant().empty());

    const auto absent = test::echecDe<ErreurXml>([&] { LecteurXml l(chemin(QStringLiteral("absent.xml"))); });
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->ligne(), 0);
}

TEST_F(LecteurXmlTest, ApresUneFauteLaLectureReprendALaBaliseSuivante)
{
    const OptionsLecteurXml reprise{.reprendreA = {"programme", "channel"}, .racine = "tv"};
    const QString doc = fichier("<?xml version=\"1.0\"?>\n<tv>\n"
                                "<channel id=\"a\"><display-name>A & B</display-name></channel>\n"
                                "<programme c=\"1\"><title><img src=x>T1</title></programme>\n"
                                "<programme c=\"2\"><title>T2 < 3</title></programme>\n"
                                "<programme c=\"3\" a=\"x\" b><title>T3</title></programme>\n"
                                "<programme c=\"4\"><title>T4</title></programme>\n"
                                "</tv>\n");
    // What a guide reader sees: the programmes that open, the faults (with
    // their line, and the programme whose start tag they broke), the ends.
    const auto squelette = [](const Lecture &l) {
        std::vector<std::string> r;
        for (const std::string &e : l.evenements)
            if (e.rfind("<programme", 0) == 0 || e.rfind("</programme", 0) == 0 || e.rfind("<channel", 0) == 0
                || e[0] == '!' || e == "A & B" || e == "T4")
                r.push_back(e);
        return r;
    };
    const std::vector<std::string> attendus{"<channel id=a>",   "A & B", "<programme c=1>", "!4",
                                            "<programme c=2>", "!5",    "!6 programme",    "<programme c=4>",
                                            "T4",               "</programme>"};
    for (const std::size_t bloc : {1, 2, 7, 65536})
        EXPECT_EQ(squelette(lire(doc, {.tailleDeBloc = bloc, .reprendreA = reprise.reprendreA, .racine = "tv"})),
                  attendus)
            << "bloc " << bloc;

    // Without a place to resume at, the first fault ends the reading, as
    // does a fault before the root opens, or one fault too many.
    EXPECT_TRUE(test::echecDe<ErreurXml>([&] { lire(doc); }));
    EXPECT_TRUE(test::echecDe<ErreurXml>(
        [&] { lire(fichier("texte <tv><programme/></tv>", QStringLiteral("texte.xml")), reprise); }));
    OptionsLecteurXml deux = reprise;
    deux.fautesMax = 2;
    const auto trop = test::echecDe<ErreurXml>([&] { lire(doc, deux); });
    ASSERT_TRUE(trop);
    EXPECT_EQ(trop->ligne(), 6);

    // A document cut short loses only its end.
    const Lecture coupe = lire(fichier("<tv><programme c=\"1\"><title>T</title></programme><programme c=\"2\"><ti",
                                       QStringLiteral("coupe.xml")),
                               reprise);
    EXPECT_EQ(squelette(coupe), (std::vector<std::string>{"<programme c=1>", "</programme>", "<programme c=2>", "!1"}));
}

// One token that never ends (a start tag of megabytes, an attribute, a
// comment) stops the reading once nothing came for `silenceMax` bytes, with
// its place; a text as long, which comes as events, is read to its end.
TEST_F(LecteurXmlTest, UnJetonDemesureArreteLaLecture)
{
    const std::size_t mio = 1024 * 1024;
    const std::string attribut(5 * mio, 'a');
    const std::vector<std::string> jetons{
        "<tv>\n<programme start=\"" + attribut + "\"></programme></tv>",
        "<tv>\n<programme " + attribut + "=\"1\"></programme></tv>",
        "<tv>\n<!--" + attribut + "--><programme/></tv>",
    };
    for (const std::string &doc : jetons) {
        const auto e = test::echecDe<ErreurXml>([&] { lire(fichier(doc)); });
        ASSERT_TRUE(e) << doc.substr(0, 20);
        EXPECT_EQ(e->ligne(), 2);
        EXPECT_EQ(e->detail(), QStringLiteral("aucune balise ni aucun texte sur 4 Mio (balise, attribut ou commentaire "
                                              "démesuré)"));
    }
    // The bound is the reader's: a smaller one stops sooner.
    const auto court = test::echecDe<ErreurXml>(
        [&] { lire(fichier("<tv><p a=\"" + std::string(600'000, 'x') + "\"/></tv>"), {.silenceMax = 256 * 1024}); });
    ASSERT_TRUE(court);
    EXPECT_EQ(court->detail(), QStringLiteral("aucune balise ni aucun texte sur 0.25 Mio (balise, attribut ou "
                                              "commentaire démesuré)"));

    const std::string texte(6 * mio, 't');
    const Lecture l = lire(fichier("<tv><desc>" + texte + "</desc><b a=\"" + std::string(3 * mio, 'v') + "\"/></tv>"));
    ASSERT_EQ(l.evenements.size(), 7U);
    EXPECT_EQ(l.evenements[2].size(), OptionsLecteurXml{}.texteMax);
    EXPECT_EQ(l.evenements[4].size(), 3 * mio + 6); // "<b a=" and ">"
}

TEST_F(LecteurXmlTest, TexteBorneAuBordDUnCaractere)
{
    // 2-byte characters and a bound that falls in the middle of one.
    std::string corps;
    for (int i = 0; i < 1000; ++i)
        corps += "\xC3\xA9";
    const QString doc = fichier("<tv><t>" + corps + "</t><u>court</u></tv>");
    for (const std::size_t bloc : {5, 65536}) {
        const Lecture l = lire(doc, {.tailleDeBloc = bloc, .texteMax = 101});
        ASSERT_EQ(l.evenements.size(), 8U);
        EXPECT_EQ(l.evenements[2], corps.substr(0, 100));
        EXPECT_EQ(l.evenements[5], "court");
    }
}

// A long token below the bound (a start tag, an attribute or a comment of
// megabytes) costs work in its length, not its square: the library, which
// reads such a token again from its start each time it is given more, is
// given it again only as much as the token's own length, whatever the block
// size.
TEST_F(LecteurXmlTest, UnLongJetonSousLaBorneSeLitEnTempsLineaire)
{
    const std::size_t mio = 1024 * 1024;
    const std::string long3(3 * mio, 'v');
    const std::vector<std::string> docs{
        "<tv><b a=\"" + long3 + "\"/><c/></tv>",
        "<tv><b " + long3 + "=\"1\"/><c/></tv>",
        "<tv><!--" + long3 + "--><c/></tv>",
    };
    for (const std::string &doc : docs) {
        for (const std::size_t bloc : {std::size_t(4096), std::size_t(64 * 1024)}) {
            LecteurXml lecteur(fichier(doc), {.tailleDeBloc = bloc});
            std::size_t evenements = 0;
            for (auto lot = lecteur.lotSuivant(); !lot.empty(); lot = lecteur.lotSuivant())
                evenements += lot.size();
            EXPECT_EQ(evenements, doc.find("<!--") == std::string::npos ? 6U : 4U) << doc.substr(0, 12);
            EXPECT_LE(lecteur.octetsRelus(), qint64(2 * long3.size())) << doc.substr(0, 12) << " bloc " << bloc;
        }
    }
}
