// labels: ui
// Channel names made fit to show with the real fonts (Outfit and the colour
// emoji font through fontconfig), the fixed-set path when measuring cannot
// tell, the initials, the glyph memo, and the shared hour format.
#include "core/heures.h"
#include "design/polices.h"
#include "widgets/chaines.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace quelso;

namespace {

class NomsDeChainesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override { GlyphesDeChaines::definirChasse({}); }
    void TearDown() override { GlyphesDeChaines::definirChasse({}); }
};

QString u(const char16_t *texte)
{
    return QString::fromUtf16(texte);
}

} // namespace

TEST_F(NomsDeChainesTest, NomsNettoyesEtInitiales)
{
    ASSERT_TRUE(GlyphesDeChaines::sondeUtilisable()) << "the fonts of this machine should let the probe work";
    struct Cas {
        QString nom, nettoye, initiale;
    };
    const QString point = u(u"\u00B7");
    const Cas table[] = {
        {"|FR| TF1 HD", "TF1 HD", "T"},
        {"|UK|", "UK", "U"},
        {"FR|TF1", "FR", "F"},
        {"|FR| TF1 |HD|", "TF1", "T"},
        {"   ", "", point},
        {"", "", point},
        {"  Canal \t\t  Plus  ", "Canal Plus", "C"},
        // Private use: the icon font draws the basic plane's area, nothing draws plane 15's.
        {u(u"\U000F0000\U000F0001 \U000F0002"), "", point},
        {u(u"\u00DFeta"), u(u"\u00DFeta"), "SS"},
        {"4K Sport", "4K Sport", "4"},
        {u(u"Caf\u00E9 24/7 \u20AC"), u(u"Caf\u00E9 24/7 \u20AC"), "C"},
        {u(u"\u26BD beIN Sports"), u(u"\u26BD beIN Sports"), "B"},
        {u(u"\U0001F1EB\U0001F1F7 France 2"), u(u"\U0001F1EB\U0001F1F7 France 2"), "F"},
    };
    for (const Cas &c : table) {
        EXPECT_EQ(nettoyerNomDeChaine(c.nom), c.nettoye) << c.nom.toStdString();
        EXPECT_EQ(initialeDeChaine(c.nom), c.initiale) << c.nom.toStdString();
    }
    // A star between bars: no letter in either part, so the whole trimmed name
    // goes on, and the star stays only when a font draws it.
    const QString etoile = nettoyerNomDeChaine(u(u"|\u2605|"));
    EXPECT_EQ(etoile, policeChargeePorte(0x2605) ? u(u"|\u2605|") : QStringLiteral("||"));
}

TEST_F(NomsDeChainesTest, SansSondeUtilisableLeJeuFixeDecide)
{
    // Every character measures the same: the missing glyph cannot be told from M.
    GlyphesDeChaines::definirChasse([](char32_t) { return 60.0; });
    EXPECT_FALSE(GlyphesDeChaines::sondeUtilisable());
    EXPECT_EQ(nettoyerNomDeChaine(u(u"Caf\u00E9 24/7 \u20AC")), u(u"Caf\u00E9 24/7 \u20AC"));
    EXPECT_EQ(nettoyerNomDeChaine(u(u"TF1\u1D34\u1D30")), QStringLiteral("TF1"));
    EXPECT_EQ(nettoyerNomDeChaine(u(u"\u2018Arte\u2019 \u2013 \u2022 \u2026")), u(u"\u2018Arte\u2019 \u2013 \u2022 \u2026"));
    EXPECT_EQ(nettoyerNomDeChaine(u(u"\u26BD Foot")), QStringLiteral("Foot"));
    // Answers from the fixed set are not remembered.
    EXPECT_EQ(GlyphesDeChaines::tailleDuMemo(), 0);
}

TEST_F(NomsDeChainesTest, MemoDesGlyphesBorneEtVideQuandLesPolicesChangent)
{
    int mesures = 0;
    GlyphesDeChaines::definirChasse([&mesures](char32_t c) {
        ++mesures;
        return c == 0xFDD0 || c == 0xFDEF ? 50.0 : 60.0;
    });
    EXPECT_TRUE(policeChargeePorte(U'a'));
    const int apresPremiere = mesures; // the probe (three characters) and one character
    EXPECT_EQ(apresPremiere, 4);
    EXPECT_TRUE(policeChargeePorte(U'a'));
    EXPECT_EQ(mesures, apresPremiere) << "a known character is not measured again";
    EXPECT_TRUE(GlyphesDeChaines::ecouteurInstalle());

    for (char32_t c = 0x4E00; c < 0x4E00 + 400; ++c)
        policeChargeePorte(c);
    EXPECT_EQ(GlyphesDeChaines::tailleDuMemo(), 401);
    policeChargeePorte(0x5000);
    EXPECT_EQ(GlyphesDeChaines::tailleDuMemo(), 1) << "emptied beyond 400 entries";

    // The system fonts changed: the probe and the memo start afresh.
    emit qGuiApp->fontDatabaseChanged();
    EXPECT_EQ(GlyphesDeChaines::tailleDuMemo(), 0);
    mesures = 0;
    EXPECT_TRUE(policeChargeePorte(U'a'));
    EXPECT_EQ(mesures, 4);
}

TEST_F(NomsDeChainesTest, UneListeDeCategoriesNeMontreJamaisDeuxFoisLeMemeLibelle)
{
    struct Cas {
        const char *quoi;
        QStringList noms, libelles;
    };
    const Cas table[] = {
        // Live categories as panels write them: the bar is no channel-name
        // tag here, both sides of it make the label.
        {"live",
         {"FRANCE | TNT HD", "FRANCE | SPORTS", "UK | ENTERTAINMENT", u(u"  FRANCE |  INFO​ ")},
         {"France | TNT HD", "France | Sports", "Entertainment", "France | Info"}},
        // A provider prefix goes, what follows stays.
        {"films",
         {"FR | ACTION / THRILLER", u(u"FR | COMÉDIE"), "FR | DRAME", "|FR| FILMS D'ACTION", "4K | FR | DOCUMENTAIRES"},
         {"Action / Thriller", u(u"Comédie"), "Drame", "Films d'Action", "4K | Documentaires"}},
        {"series",
         {u(u"SÉRIES | DRAME"), u(u"SÉRIES | POLICIER")},
         {u(u"Séries | Drame"), u(u"Séries | Policier")}},
        // Two labels alike: both show their whole names; whole names alike are numbered.
        {"collisions",
         {"FR | ACTION", "EN | ACTION", "NOUVEAUTES", "VOD - NOUVEAUTES", "Sport", "SPORT", "Kids"},
         {"FR | Action", "En | Action", "Nouveautes", "VOD - Nouveautes", "Sport", "Sport (2)", "Kids"}},
        {"vide", {}, {}},
    };
    for (const Cas &c : table) {
        const QStringList libelles = libellesDeCategories(c.noms);
        EXPECT_EQ(libelles, c.libelles) << c.quoi << ": " << libelles.join(" / ").toStdString();
        // Read again (the memo) it is the same list.
        EXPECT_EQ(libellesDeCategories(c.noms), libelles) << c.quoi;
    }
    EXPECT_EQ(libelleDeCategorie("FRANCE | SPORTS"), "France | Sports");
    EXPECT_EQ(libelleDeCategorie(u(u"UK | DOCS 󰀀")), "Docs") << "what no font draws goes";
}

TEST(Heures, DeuxChiffresPourLHeureEtLesMinutes)
{
    struct Cas {
        QTime heure;
        const char *attendu;
    };
    for (const Cas &c : {Cas{QTime(9, 5), "09:05"}, Cas{QTime(0, 0), "00:00"}, Cas{QTime(23, 59, 59), "23:59"},
                         Cas{QTime(12, 30), "12:30"}})
        EXPECT_EQ(hhmm(QDateTime(QDate(2026, 3, 1), c.heure)), QString::fromLatin1(c.attendu));
}
