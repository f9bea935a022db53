// labels: ui db
// Live-channel cards in real windows, French and English: what the band says
// against a simulated wall clock, the replay badge, the band growing with the
// text scale, the tick rebuilding the band, the progress line's pixels, the
// channel logo and tile falling back to the initial; and the last category
// remembered on a real database file.
#include "app/reglages_interface.h"
#include "core/db.h"
#include "core/horloge.h"
#include "data/categorie_du_fil.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "platform/mesure_texte_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "widgets/antenne.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The date has no explicit zone, so it is local time, like the dates built by new Date(...) in the
// QML below. The differences in minutes therefore hold in any time zone.
const QDateTime kMaintenant(QDate(2026, 3, 14), QTime(20, 30));

// Builds a guide entry from a UTF-8 title and its two bounds; the other fields keep their
// defaults.
EpgEntry programme(const char *titre, QDateTime debut, QDateTime fin)
{
    EpgEntry e;
    e.title = QString::fromUtf8(titre);
    e.start = debut;
    e.stop = fin;
    return e;
}

// The wall clock, remote-control mode, text scale and language are shared by the whole process.
// SetUp fixes the clock at kMaintenant, and TearDown removes that clock and puts the scale back to
// 1 and the language to French, even after a test has failed halfway, so the next one does not
// inherit them.
class AntenneTest : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        poserHorlogeMurale([] { return kMaintenant; });
        ModeTelecommande::definir(false);
    }
    void TearDown() override
    {
        poserHorlogeMurale({});
        MesureTexte::definirFacteurDeTexte(1);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }
    // Call it before creating the window whose texts are to be checked.
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
};

// A missing item, a hidden one and one with empty text all read as an empty string. Visibility
// here includes that of the parents, so a text inside a hidden block also counts as not shown.
QString texte(QQuickItem *carte, const char *nom)
{
    QQuickItem *t = carte->findChild<QQuickItem *>(QString::fromLatin1(nom));
    return t && t->isVisible() ? t->property("text").toString() : QString();
}

} // namespace

TEST_F(AntenneTest, CeQueDitLaBande)
{
    // One row holds the guide pair and language given to bandeDAntenne, then the band expected
    // from them.
    struct Cas {
        std::optional<EpgEntry> maintenant, suivant;
        bool francais;
        QString titre, note;
        QRgb couleur;
        double progression; // -1: no line
    };
    // With a start 3600 s before now, the expected progress is 3600 over the full length: ending
    // in 30 s gives 3600 / 3630.
    const QDateTime debut = kMaintenant.addSecs(-3600);
    // Minutes left are rounded down but never below 1: 30 s and 90 s give 1, 150 s gives 2, and 20
    // s past the end still gives 1. In that last case 3600 / 3580 would exceed 1, so progress is
    // capped at 1. A next programme shows its start time as it stands, even though 09:05 is
    // earlier than kMaintenant.
    const Cas table[] = {
        {programme("Journal", debut, kMaintenant.addSecs(30)), std::nullopt, true, "Journal", "Encore 1 min",
         0xFFF4F2F8, 3600.0 / 3630},
        {programme("Journal", debut, kMaintenant.addSecs(90)), std::nullopt, false, "Journal", "1 min left",
         0xFFF4F2F8, 3600.0 / 3690},
        {programme("Journal", debut, kMaintenant.addSecs(150)), std::nullopt, true, "Journal", "Encore 2 min",
         0xFFF4F2F8, 3600.0 / 3750},
        // Already over, until the next tick brings a new pair.
        {programme("Journal", debut, kMaintenant.addSecs(-20)), std::nullopt, true, "Journal", "Encore 1 min",
         0xFFF4F2F8, 1},
        {std::nullopt, programme("M\u00E9t\u00E9o", QDateTime(QDate(2026, 3, 14), QTime(9, 5)), kMaintenant), true,
         "M\u00E9t\u00E9o", "\u00C0 09:05", 0xFFA9A3B8, -1},
        {std::nullopt, programme("Weather", QDateTime(QDate(2026, 3, 14), QTime(9, 5)), kMaintenant), false, "Weather",
         "At 09:05", 0xFFA9A3B8, -1},
        {std::nullopt, std::nullopt, true, "En direct", "", 0xFF8C8699, -1},
        {std::nullopt, std::nullopt, false, "Live", "", 0xFF8C8699, -1},
    };
    for (const Cas &c : table) {
        const BandeDAntenne b = bandeDAntenne(c.maintenant, c.suivant, kMaintenant, c.francais);
        SCOPED_TRACE(c.note.toStdString());
        EXPECT_EQ(b.titre, c.titre);
        EXPECT_EQ(b.note, c.note);
        EXPECT_EQ(b.couleurDuTitre, c.couleur);
        // A missing progress becomes -1, which lies outside 0 to 1 and so cannot be mistaken for a
        // real fraction.
        EXPECT_NEAR(b.progression.value_or(-1), c.progression, 1e-9);
    }
    // Minutes compare instants, not wall-clock readings of different zones.
    const QDateTime finUtc = kMaintenant.addSecs(150).toUTC();
    EXPECT_EQ(minutesRestantes(finUtc, kMaintenant), 2);
    // The first argument scales the whole 132 (2 × 132 = 264), the second only the band (46 more
    // when doubled). The rail adds an unscaled 6, the same 6 the card's height shows in the window
    // test.
    EXPECT_EQ(torvAntenneBande(1, 1), 46);
    EXPECT_EQ(torvAntenneHauteur(1, 2), 132 + 46);
    EXPECT_EQ(torvAntenneRail(2, 1), 264 + 6);
}

TEST_F(AntenneTest, CartesDansUneFenetre)
{
    // The function given as programmes returns the pair [current, next], with null for an absent
    // one. JavaScript months start at 0, so 2 is March: the first programme ends at 20:32:30, 150
    // s after kMaintenant.
    const QByteArray qml = R"(
import QtQuick
import Quelso
Window {
    id: w
    width: 760; height: 260; color: "#0B0A0F"
    property int tic: 0
    property int touches: 0
    property var debut: new Date(2026, 2, 14, 19, 30)
    property var fin: new Date(2026, 2, 14, 20, 32, 30)
    RacineDuFocus {
        anchors.fill: parent
        focus: true
        Row {
            x: 20; y: 40; spacing: 16
            TorvAntennaCard {
                objectName: "maintenant"; largeur: 220; tic: w.tic
                chaine: ({ name: "|FR| TF1 HD", logo: "", archive: 7 })
                programmes: function() { return [{ titre: "Le Journal de 20h", debut: debut, fin: fin }, null] }
                onTouchee: touches++
            }
            TorvAntennaCard {
                objectName: "suivant"; largeur: 220; tic: w.tic
                chaine: ({ name: "France 2", logo: "", archive: 0 })
                programmes: function() { return [null, { titre: "Météo", debut: new Date(2026, 2, 14, 9, 5), fin: fin }] }
            }
            TorvAntennaCard {
                objectName: "rien"; largeur: 220; tic: w.tic
                chaine: ({ name: "\u26BD Canal Foot", logo: "" })
                property int appels: 0
                programmes: function() { appels++; return [null, null] }
            }
        }
    }
})";
    // The language is set first and a new window is built for each one, so the call and click
    // counters restart at 0.
    for (const char *code : {"fr", "en"}) {
        langue(code);
        const bool fr = QLatin1String(code) == QLatin1String("fr");
        FenetreQml f(qml);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *a = f.item(QStringLiteral("maintenant"));
        QQuickItem *b = f.item(QStringLiteral("suivant"));
        QQuickItem *c = f.item(QStringLiteral("rien"));

        // The "|FR|" prefix of the playlist name is not displayed.
        EXPECT_EQ(texte(a, "nomChaine"), QStringLiteral("TF1 HD"));
        // The card puts the note in capitals, where bandeDAntenne returns "Encore 2 min".
        EXPECT_EQ(texte(a, "note"), fr ? QStringLiteral("ENCORE 2 MIN") : QStringLiteral("2 MIN LEFT"));
        EXPECT_EQ(texte(a, "titreProgramme"), QStringLiteral("Le Journal de 20h"));
        EXPECT_TRUE(a->findChild<QQuickItem *>(QStringLiteral("progression"))->isVisible());
        EXPECT_EQ(texte(a, "texteReplay"), QStringLiteral("REPLAY"));
        EXPECT_EQ(texte(b, "note"), fr ? QString::fromUtf16(u"\u00C0 09:05") : QStringLiteral("AT 09:05"));
        EXPECT_EQ(texte(b, "texteReplay"), QString()) << "no catch-up, no badge";
        EXPECT_EQ(texte(c, "titreProgramme"), fr ? QStringLiteral("En direct") : QStringLiteral("Live"));
        EXPECT_EQ(texte(c, "note"), QString());
        EXPECT_FALSE(c->findChild<QQuickItem *>(QStringLiteral("progression"))->isVisible());
        EXPECT_EQ(a->findChild<QQuickItem *>(QStringLiteral("bande"))->height(), 46);
        EXPECT_EQ(a->height(), 132 + 6) << "inside the focus wrapper's margins";

        // The tick rebuilds the band with the clock as it now reads.
        poserHorlogeMurale([] { return kMaintenant.addSecs(60); });
        // The clock has to move before tic changes, since the change is what makes the card read
        // it again. 150 s minus 60 leaves 90 s, hence 1 minute. The text is read without waiting:
        // the rebuild happens within setProperty.
        f.fenetre()->setProperty("tic", 1);
        EXPECT_EQ(texte(a, "note"), fr ? QStringLiteral("ENCORE 1 MIN") : QStringLiteral("1 MIN LEFT"));
        poserHorlogeMurale([] { return kMaintenant; });
        // This second tick also brings the first card back to kMaintenant, the instant the capture
        // below relies on.
        f.fenetre()->setProperty("tic", 2);
        // The count covers the creation and both ticks, as this card's tic is bound to the
        // window's like the others.
        EXPECT_EQ(c->property("appels").toInt(), 1) << "without guide data the band was built once";

        // Hover highlights: the play disc shows; a click runs the action.
        QTest::mouseMove(f.fenetre(), a->mapToScene(QPointF(a->width() / 2, 40)).toPoint());
        EXPECT_TRUE(attendreQue([&] { return a->findChild<QQuickItem *>(QStringLiteral("disque"))->isVisible(); }));
        // 40 px from the top lies above the band, which starts at 3 + 132 - 46 = 89.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, a->mapToScene(QPointF(a->width() / 2, 40)).toPoint());
        EXPECT_EQ(f.fenetre()->property("touches").toInt(), 1);
        QTest::qWait(250);
        const QImage capture = capturerFenetre(f.fenetre());
        enregistrerCapture(capture, QStringLiteral("antennes_") + QLatin1String(code));
        // The red progress line at the very bottom of the first card's band.
        const QPointF basGauche = a->mapToScene(QPointF(3 + 12, a->height() - 3 - 1.5));
        // The point is 12 px inside the 3 px margin and 1.5 px above the card's bottom edge.
        // Progress is 3600 / 3750 = 0.96, so the filled part extends far beyond it.
        EXPECT_TRUE(pixelProche(capture, int(basGauche.x()), int(basGauche.y()), QColor(0xFF, 0x6B, 0x6B), 40));

        // The keyboard: OK on the focused card runs it too.
        QTest::mouseMove(f.fenetre(), QPoint(750, 250));
        // The pointer has just left the cards, which end at x = 712 and y = 178, so Return can
        // only act through the focus.
        a->forceActiveFocus();
        f.taper(Qt::Key_Return);
        EXPECT_EQ(f.fenetre()->property("touches").toInt(), 2);

        // Doubling the text scale doubles the band and adds 46 to the card.
        MesureTexte::definirFacteurDeTexte(2);
        // The new scale is awaited rather than read at once. The part above the band keeps its 132
        // - 46 = 86 px; only the band grows.
        EXPECT_TRUE(attendreQue([&] { return a->findChild<QQuickItem *>(QStringLiteral("bande"))->height() == 92; }));
        EXPECT_EQ(a->height(), 132 + 46 + 6);
        // The English pass expects 46 and 132 + 6 again, which hold only at scale 1.
        MesureTexte::definirFacteurDeTexte(1);
    }
}

TEST_F(AntenneTest, TraitDeProgressionLogoEtTuile)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 200; color: "#0B0A0F"
    TorvTraitProgression { objectName: "trait"; x: 10; y: 10; width: 200; height: 6; fraction: 0.5; remplissage: "#FF9B7BFF" }
    TorvTraitProgression { objectName: "vide"; x: 10; y: 30; width: 0; height: 6; fraction: 1 }
    TorvChannelLogo { objectName: "logo"; x: 10; y: 50; taille: 52; nom: "|FR| arte"; logo: "" }
    TuileDeChaine { objectName: "tuile"; x: 150; y: 60; cote: 44; nom: "\u00DFeta TV"; logo: "http://127.0.0.1:1/rien.png" }
    TuileDeChaine { objectName: "sansLogo"; x: 250; y: 60; cote: 44; nom: "24/7 | Futurama"; logo: "" }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *logo = f.item(QStringLiteral("logo"));
    // The logo's width is twice its taille: 2 × 52.
    EXPECT_EQ(logo->width(), 104);
    // The initial skips the "|FR|" prefix and is capitalised.
    EXPECT_EQ(logo->findChild<QQuickItem *>(QStringLiteral("initiale"))->property("text").toString(), QStringLiteral("A"));
    QQuickItem *initialeTuile = f.item(QStringLiteral("tuile"))->findChild<QQuickItem *>(QStringLiteral("initiale"));
    EXPECT_TRUE(attendreQue([&] { return initialeTuile->isVisible(); }, 10000)) << "a failed logo shows the initial";
    // The capital of ß is "SS" in Unicode, so one initial can take two characters.
    EXPECT_EQ(initialeTuile->property("text").toString(), QStringLiteral("SS"));
    // Without any logo, the initial at once: most channels of a playlist have none.
    QQuickItem *sansLogo = f.item(QStringLiteral("sansLogo"))->findChild<QQuickItem *>(QStringLiteral("initiale"));
    EXPECT_TRUE(sansLogo->isVisible());
    // What precedes the bar in "24/7 | Futurama" is dropped too; otherwise the initial would be
    // "2".
    EXPECT_EQ(sansLogo->property("text").toString(), QStringLiteral("F"));
    const QImage capture = capturerFenetre(f.fenetre());
    enregistrerCapture(capture, QStringLiteral("trait_logo_tuile"));
    // The bar runs from x = 10 to 210 and is filled up to 110, so 60 falls in the fill and 180 in
    // the track; y = 13 is mid-height. The fill colour is written alpha first: FF, then 9B7BFF.
    EXPECT_TRUE(pixelProche(capture, 60, 13, QColor(0x9B, 0x7B, 0xFF), 20));
    // The default track: white at 0.15 over the page.
    EXPECT_TRUE(pixelProche(capture, 180, 13, QColor(0x2F, 0x2E, 0x33), 8));
}

// The steps share one database file and build on each other: nothing stored, two channels without
// a category, a real category, then an emptied value.
TEST_F(AntenneTest, DerniereCategorieRetenue)
{
    auto db = TorvDb::open(chemin(QStringLiteral("torv.sqlite")));
    EXPECT_EQ(torvDerniereCategorieDuFil(*db), std::nullopt);
    Channel sans;
    // Both forms of "no category" are tried, the untouched field and then an empty string; neither
    // may be stored.
    torvRetenirCategorieRegardee(*db, sans);
    sans.catId = QString();
    torvRetenirCategorieRegardee(*db, sans);
    EXPECT_EQ(torvDerniereCategorieDuFil(*db), std::nullopt) << "no category, nothing remembered";
    Channel sport;
    sport.catId = QStringLiteral("12");
    torvRetenirCategorieRegardee(*db, sport);
    EXPECT_EQ(torvDerniereCategorieDuFil(*db), QStringLiteral("12"));
    // Reading the key directly pins its name: under another one, the category kept in existing
    // databases would no longer be found.
    EXPECT_EQ(db->getKv(QStringLiteral("guide_derniere_categorie")), QStringLiteral("12"));
    // The empty value is written straight to the database, because torvRetenirCategorieRegardee
    // stores nothing for an empty category. It checks the reading side on its own.
    db->ecrireKvAuCarnet(QString());
    EXPECT_EQ(torvDerniereCategorieDuFil(*db), std::nullopt) << "an empty value reads as nothing";
}
