// labels: ui
// Channel names made fit to show with the real fonts (Outfit and the colour
// emoji font through fontconfig), the fixed-set path when the fonts cannot be
// asked, the initials, the glyph memo, and the shared hour format.
#include "core/heures.h"
#include "design/polices.h"
#include "widgets/chaines.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quelso;

namespace {

class NomsDeChainesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override { GlyphesDeChaines::definirCouverture({}); }
    void TearDown() override { GlyphesDeChaines::definirCouverture({}); }
};

QString u(const char16_t *texte)
{
    return QString::fromUtf16(texte);
}

// Asked another way than the program does: every installed family, one by
// one, through its own character map.
bool unePoliceInstalleeLeDessine(char32_t c)
{
    const QStringList familles = QFontDatabase::families();
    return std::any_of(familles.cbegin(), familles.cend(), [c](const QString &famille) {
        const QRawFont police = QRawFont::fromFont(QFont(famille));
        return police.isValid() && police.familyName() == famille && police.supportsCharacter(c);
    });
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
        // The tag goes, the part that names the channel stays whole.
        {"FR|TF1", "TF1", "T"},
        {"|FR| TF1 |HD|", "TF1", "T"},
        {"UK | Quest TV", "Quest TV", "Q"},
        {"24/7 | FUTURAMA", "FUTURAMA", "F"},
        {"AF | Ariana TV", "Ariana TV", "A"},
        {"PS AZ | Phoenix | FOX 10", "Phoenix | FOX 10", "P"},
        {"REG: D.C. | WUSA9", "WUSA9", "W"},
        {"ST-TV | Poker Night In America (720p)", "Poker Night In America (720p)", "P"},
        {"NFL | SUNDAY TICKET 716 | HD", "SUNDAY TICKET 716", "S"},
        {"DE|  Sky   Sport|HD", "Sky Sport", "S"},
        {"PS AZ | Phoenix | FOX 10 | HD", "Phoenix | FOX 10", "P"},
        // Tags that close the name go too.
        {"TF1 HD | FR", "TF1 HD", "T"},
        {"Sport | 4K", "Sport", "S"},
        {"TF1 | FR", "TF1", "T"},
        // No short code in capitals before the bar: whole; the initial is
        // taken past the opening tag.
        {"IN: Tamil | STAR VIJAY", "IN: Tamil | STAR VIJAY", "T"},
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
    // A star between bars: nothing that names a channel follows a tag, so the
    // name stays whole, its bars at the ends gone; the star stays only when a
    // font draws it.
    const QString etoile = nettoyerNomDeChaine(u(u"|\u2605|"));
    EXPECT_EQ(etoile, policeChargeePorte(0x2605) ? u(u"\u2605") : QString());
}

TEST_F(NomsDeChainesTest, LInitialeSePrendApresLEtiquetteQuiOuvreLeNom)
{
    // Real panels file hundreds of channels under one opening tag: the name
    // keeps it, the initial does not, or every tile of the list would read
    // the same letter.
    struct Cas {
        QString nom, initiale;
    };
    const Cas table[] = {
        {"UK: Quest TV", "Q"},
        {"DK : TV 3 SPORT 1", "T"},
        {"EX-YU: Pink Horror", "P"},
        {"VIP AR: MBC 1", "M"},
        {"AR1: ZAR1OK TV", "Z"},
        {"HINDI:_New.X", "N"},
        {"24/7 Peppa Pig", "P"},
        {"24/7: Friends", "F"},
        {"24x7 COPS", "C"},
        {"FR - BFM_SPORT", "B"},
        {"ca DISNEY", "D"},
        {u(u"RU: Россия 1"), u(u"Р")},
        // Names that open with a number or a word of their own keep it.
        {u(u"13ème Rue"), "1"},
        {"6ter", "6"},
        {"24 Kitchen", "2"},
        {"RT France", "R"},
        {"BBC - Radio 2", "B"},
        {"Star Wars: The Clone Wars", "S"},
        {"Latino: Canal 1", "L"},
        {"tv5monde", "T"},
        // A tag with nothing after it is the name.
        {"NFL Arena 9:", "N"},
        {"UK:", "U"},
        {"24/7", "2"},
        {"UK: ★", "U"},
    };
    for (const Cas &c : table)
        EXPECT_EQ(initialeDeChaine(c.nom), c.initiale) << c.nom.toStdString();
    EXPECT_EQ(nettoyerNomDeChaine("UK: Quest TV"), "UK: Quest TV");
    EXPECT_EQ(nettoyerNomDeChaine("24/7 Peppa Pig"), "24/7 Peppa Pig");
}

TEST_F(NomsDeChainesTest, ToutCaractereQuUnePoliceDessineEstGarde)
{
    ASSERT_TRUE(GlyphesDeChaines::sondeUtilisable());
    // Names of real playlists in Cyrillic, Greek, Arabic, Hebrew and accented
    // Latin keep every letter: the capitals Б, В, Ь and Β, drawn by a fallback
    // font exactly as wide as the first font's missing-glyph box, were lost.
    struct Cas {
        QString nom, nettoye;
    };
    const Cas table[] = {
        {u(u"НТВ HD"), u(u"НТВ HD")},
        {u(u"ЛДПР ТВ (1080p)"), u(u"ЛДПР ТВ (1080p)")},
        {u(u"Первый канал Беларусь"), u(u"Первый канал Беларусь")},
        {u(u"ВОУЛН ЬЮЯ"), u(u"ВОУЛН ЬЮЯ")},
        {u(u"ΒΟΥΛΗ TV"), u(u"ΒΟΥΛΗ TV")},
        {u(u"Ελληνική Τηλεόραση"), u(u"Ελληνική Τηλεόραση")},
        {u(u"الجزيرة مباشر"), u(u"الجزيرة مباشر")},
        {u(u"כאן 11"), u(u"כאן 11")},
        {u(u"Télé Bretagne Ouest · Ñandú Ærø"), u(u"Télé Bretagne Ouest · Ñandú Ærø")},
        {u(u"RU | Россия 1"), u(u"Россия 1")},
    };
    for (const Cas &c : table)
        EXPECT_EQ(nettoyerNomDeChaine(c.nom), c.nettoye) << c.nom.toStdString();

    // Every character, whatever the script, is kept exactly when some
    // installed font holds it: CJK (no font of this machine has it), emoji
    // (the colour font), private use (the icon font's area and plane 15's,
    // which no font has), noncharacters.
    const char32_t caracteres[] = {0x0411, 0x0412, 0x042C, 0x0392, 0x03A9, 0x0645, 0x05D0, 0x00E9, 0x0153,
                                   0x4E2D, 0x6587, 0xAC00, 0x3042, 0x0E01, 0x1F600, 0x1F1EB, 0x26BD, 0xE000,
                                   0xF0000, 0x10FFFD, 0xFDD0, 0x2605, 0x1D34};
    for (const char32_t c : caracteres)
        EXPECT_EQ(policeChargeePorte(c), unePoliceInstalleeLeDessine(c)) << std::hex << quint32(c);
    EXPECT_FALSE(policeChargeePorte(0xF0000));
    EXPECT_TRUE(policeChargeePorte(0x0411));
    // Blanks of every kind pass: they become one blank.
    EXPECT_TRUE(policeChargeePorte(0x3000));
    EXPECT_EQ(nettoyerNomDeChaine(u(u"A\u3000\U000F0000\u3000B")), QStringLiteral("A B"));
    // A name no font can draw at all cleans to nothing, and its initial is the dot.
    EXPECT_EQ(nettoyerNomDeChaine(u(u"\U000F0000\U0010FFFD")), QString());
}

TEST_F(NomsDeChainesTest, DansUneListeDeuxNomsDifferentsNeSeLisentJamaisPareil)
{
    struct Cas {
        const char *quoi;
        QStringList noms, affiches;
    };
    const Cas table[] = {
        // Alone in their list, the tags go.
        {"seuls",
         {"FR| TF1", "FR| France 2", "24/7 | FUTURAMA", "24/7 | THE SIMPSONS", "ST-TV | Poker Night In America (720p)",
          "ST-TV | World Poker Tour (1080p)"},
         {"TF1", "France 2", "FUTURAMA", "THE SIMPSONS", "Poker Night In America (720p)", "World Poker Tour (1080p)"}},
        // Alike once the tag is gone: every one of them shows its whole name.
        {"pays",
         {"FR| TF1", "BE| TF1", "TF1", "FR| France 2"},
         {"FR | TF1", "BE | TF1", "TF1", "France 2"}},
        {"casse", {"24/7 | FUTURAMA", "Futurama"}, {"24/7 | FUTURAMA", "Futurama"}},
        {"regions",
         {"REG: AZ | Phoenix | FOX 10", "PS AZ | Phoenix | FOX 10", "REG: AZ | Phoenix | CBS 5"},
         {"REG: AZ | Phoenix | FOX 10", "PS AZ | Phoenix | FOX 10", "Phoenix | CBS 5"}},
        // One and the same name (two streams of a channel) reads the same.
        {"doublons", {"FR| TF1", "FR| TF1", "FR| M6"}, {"TF1", "TF1", "M6"}},
        // Two feeds of one channel: their tags tell them apart.
        {"flux", {"FR| TF1 | HD", "FR| TF1 | SD", "FR| M6"}, {"FR | TF1 | HD", "FR | TF1 | SD", "M6"}},
        // Whole names alike too (they differ only by their blanks): numbered.
        {"blancs", {"FR|TF1", "FR | TF1", "FR |TF1"}, {"FR | TF1", "FR | TF1 (2)", "FR | TF1 (3)"}},
        {"vide", {}, {}},
    };
    for (const Cas &c : table)
        EXPECT_EQ(nomsDeChaines(c.noms), c.affiches) << c.quoi << ": " << nomsDeChaines(c.noms).join(" / ").toStdString();
}

TEST_F(NomsDeChainesTest, SansSondeUtilisableLeJeuFixeDecide)
{
    // Fonts that claim nothing, not even an M, cannot be asked.
    GlyphesDeChaines::definirCouverture([](char32_t) { return false; });
    EXPECT_FALSE(GlyphesDeChaines::sondeUtilisable());
    EXPECT_EQ(nettoyerNomDeChaine(u(u"Caf\u00E9 24/7 \u20AC")), u(u"Caf\u00E9 24/7 \u20AC"));
    EXPECT_EQ(nettoyerNomDeChaine(u(u"TF1\u1D34\u1D30")), QStringLiteral("TF1"));
    EXPECT_EQ(nettoyerNomDeChaine(u(u"\u2018Arte\u2019 \u2013 \u2022 \u2026")), u(u"\u2018Arte\u2019 \u2013 \u2022 \u2026"));
    EXPECT_EQ(nettoyerNomDeChaine(u(u"\u26BD Foot")), QStringLiteral("Foot"));
    // Answers from the fixed set are not remembered.
    EXPECT_EQ(GlyphesDeChaines::tailleDuMemo(), 0);
    // Fonts that claim the noncharacters cannot be asked either.
    GlyphesDeChaines::definirCouverture([](char32_t) { return true; });
    EXPECT_FALSE(GlyphesDeChaines::sondeUtilisable());
    EXPECT_EQ(nettoyerNomDeChaine(u(u"\u26BD Foot")), QStringLiteral("Foot"));
}

TEST_F(NomsDeChainesTest, MemoDesGlyphesBorneEtVideQuandLesPolicesChangent)
{
    int mesures = 0;
    GlyphesDeChaines::definirCouverture([&mesures](char32_t c) {
        ++mesures;
        return c != 0xFDD0 && c != 0xFDEF;
    });
    EXPECT_TRUE(policeChargeePorte(U'a'));
    const int apresPremiere = mesures; // the probe (three characters) and one character
    EXPECT_EQ(apresPremiere, 4);
    EXPECT_TRUE(policeChargeePorte(U'a'));
    EXPECT_EQ(mesures, apresPremiere) << "a known character is not asked again";
    EXPECT_TRUE(GlyphesDeChaines::ecouteurInstalle());

    const int borne = GlyphesDeChaines::kMemoMax;
    for (char32_t c = 0x4E00; c < 0x4E00 + char32_t(borne); ++c)
        policeChargeePorte(c);
    EXPECT_EQ(GlyphesDeChaines::tailleDuMemo(), borne + 1);
    policeChargeePorte(0x4E00 + char32_t(borne));
    EXPECT_EQ(GlyphesDeChaines::tailleDuMemo(), 1) << "emptied beyond its bound";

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
