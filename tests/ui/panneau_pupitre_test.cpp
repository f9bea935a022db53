// labels: ui
// The deck's side panel and choice panels: column sizing and centring, lazy
// lines, smooth and jumping scrolls, track names, and the subtitle appearance
// panel walked with real keys in French and English.
#include "app/couches.h"
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "features/player/panneaux_lecteur.h"
#include "features/player/panneau_sous_titres.h"
#include "l10n/localisation.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class Panneau : public ::testing::Test
{
protected:
    // Fonts are registered once for the suite, before a window has to measure or draw text.
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        // Remote-control mode is global state: it is on for every test of this fixture, and
        // TearDown switches it off again so that it doesn't leak into other suites.
        ModeTelecommande::definir(true);
    }
    void TearDown() override
    {
        ModeTelecommande::definir(false);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }
    static void langue(const char *code)
    {
        // This replaces the French set by SetUp. A test calls it before building its window, so
        // that the scene starts in the wanted language.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
};

QString texteDe(QQuickItem *item, const char *enfant)
{
    // A null item and a missing child give the same "<absent>" text, so a comparison fails with a
    // readable value instead of dereferencing null.
    QQuickItem *t = item ? item->findChild<QQuickItem *>(QString::fromLatin1(enfant)) : nullptr;
    return t ? t->property("text").toString() : QStringLiteral("<absent>");
}

} // namespace

TEST_F(Panneau, TaillesSelonLeProfil)
{
    struct Cas
    {
        bool salon;
        const char *profil;
        double k;
        double ligne, titre, ecart;
    };
    // Each row gives the living-room flag, the profile name and the factor k, then the expected
    // line, title and gap sizes. The last row pairs the name "salon" with a false flag and expects
    // the desktop sizes even at k = 1.5: the flag decides, not the name.
    const Cas table[] = {
        {true, "salon", 2, 29, 25, 16}, {false, "plie", 1, 13, 11, 14},  {false, "pli", 1, 13.5, 11, 14},
        {false, "bureau", 1, 14, 11, 14}, {false, "salon", 1.5, 14, 11, 14},
    };
    for (const Cas &c : table) {
        const TaillesDuPanneau t = taillesDuPanneau(c.salon, QString::fromLatin1(c.profil), c.k);
        EXPECT_DOUBLE_EQ(t.ligne, c.ligne) << c.profil;
        EXPECT_DOUBLE_EQ(t.titre, c.titre) << c.profil;
        EXPECT_DOUBLE_EQ(t.ecart, c.ecart) << c.profil;
    }
}

TEST_F(Panneau, ColonneCentreeSurSaLigne)
{
    // The heights are 2.15 and 2.9 times this size, which gives the 21.5 and 29 used in the table.
    const double s = 10; // a line is 21.5 high, 29 with a detail
    struct Cas
    {
        int lignes;
        int detail; // index of a line with a detail, −1 for none
        std::optional<double> place;
        int cible;
        double vue;
        int premiere, derniere;
    };
    const Cas table[] = {
        {12, -1, 5 * 21.5 + 10, 10, 5 * 21.5, 7, 11},   // room for 5: lines 7 to 11
        {12, -1, 5 * 21.5 + 10, 2, 5 * 21.5, 0, 4},     // near the top
        {12, -1, 5 * 21.5 + 10, -1, 5 * 21.5, 0, 4},    // no target
        {12, -1, 5 * 21.5 + 10, 5, 5 * 21.5, 3, 7},     // in the middle
        {12, -1, 10, 6, 21.5, 6, 6},                    // less than one line: one line
        {4, -1, 500, 3, 4 * 21.5, 0, 3},                // all fit: the total
        {4, -1, std::nullopt, 3, 4 * 21.5, 0, 3},       // unbounded
        {12, 0, 120, 0, 120, 0, 5},                     // a detail: all the room, a cut line allowed
    };
    for (const Cas &c : table) {
        std::vector<bool> details(std::size_t(c.lignes), false);
        if (c.detail >= 0)
            details[std::size_t(c.detail)] = true;
        const PlanDeColonne plan(details, s);
        // Without a detail the room is rounded down to whole lines, with a minimum of one line;
        // with a detail the room is used as it is. No room given means the full height.
        const double vue = plan.vue(c.place);
        EXPECT_DOUBLE_EQ(vue, c.vue) << c.lignes << " " << c.cible;
        const double decalage = plan.centrage(c.cible, vue);
        // The visible range is derived from the offset just computed, so both must come from the
        // same view height.
        const auto [premiere, derniere] = plan.visibles(decalage, vue);
        EXPECT_EQ(premiere, c.premiere) << c.lignes << " " << c.cible;
        EXPECT_EQ(derniere, c.derniere) << c.lignes << " " << c.cible;
        EXPECT_GE(decalage, 0);
        // The offset may not scroll past the end. The max covers columns shorter than their view,
        // whose offset has to be 0, and the small margin absorbs floating-point rounding.
        EXPECT_LE(decalage, std::max(0.0, plan.total() - vue) + 1e-9);
    }
    const PlanDeColonne detail({false, true, false}, s);
    EXPECT_DOUBLE_EQ(detail.haut(2), 21.5 + 29);
    // A target of −1 falls back to the chosen line, an explicit target wins over the choice, and
    // with neither the answer stays −1.
    EXPECT_EQ(cibleDeColonne({false, false, true}, -1), 2);
    EXPECT_EQ(cibleDeColonne({false, false, true}, 0), 0);
    EXPECT_EQ(cibleDeColonne({false, false}, -1), -1);
}

TEST_F(Panneau, NomsDePistes)
{
    struct Cas
    {
        std::optional<QString> titre, langue;
        QString attendu;
    };
    const QString repli = QStringLiteral("Piste unique");
    // A language follows the title in parentheses as it was given, but stands alone in capitals
    // ("ENG"). "und" counts as no language, and a null string counts like a missing value for both
    // fields.
    const Cas table[] = {
        {QStringLiteral("Commentaires"), QStringLiteral("fr"), QStringLiteral("Commentaires (fr)")},
        {QStringLiteral("Commentaires"), std::nullopt, QStringLiteral("Commentaires")},
        {QStringLiteral("Commentaires"), QString(), QStringLiteral("Commentaires")},
        {std::nullopt, QStringLiteral("und"), repli},
        {std::nullopt, QStringLiteral("eng"), QStringLiteral("ENG")},
        {QString(), QStringLiteral("eng"), QStringLiteral("ENG")},
        {std::nullopt, QString(), repli},
        {std::nullopt, std::nullopt, repli},
    };
    for (const Cas &c : table)
        EXPECT_EQ(nomDePiste(c.titre, c.langue, repli), c.attendu) << c.titre.value_or("-").toStdString();
}

TEST_F(Panneau, PanneauDuPupitreDefileEtSaute)
{
    // −1 means that no line was tapped; each line's action writes its own index here.
    int choisie = -1;
    QObject proprietaire;
    // `n` tracks, the last two set apart, the first with a value at the right.
    const auto colonne = [&choisie](const char *titre, int n, int choix) {
        ColonnePanneau c{QString::fromLatin1(titre), {}};
        for (int i = 0; i < n; ++i)
            c.lignes.push_back(LignePanneau{QStringLiteral("Piste %1").arg(i + 1), std::nullopt,
                                            i == 0 ? std::optional(QStringLiteral("5.1")) : std::nullopt, i == choix,
                                            i >= n - 2, [&choisie, i] { choisie = i; }});
        return c;
    };
    // proprietaire belongs to the test body and is handed to both conversions, the first column
    // list and its replacement, so it stays alive through the final tap.
    const auto colonnes = [&proprietaire](const std::vector<ColonnePanneau> &l) {
        return QVariant::fromValue(colonnesPourQml(l, &proprietaire));
    };
    // The second line's detail makes this column's lines unequal in height. The actions are left
    // empty because nothing in this test taps on them.
    const ColonnePanneau sousTitres{
        QStringLiteral("Sous-titres"),
        {LignePanneau{QStringLiteral("Aucun"), std::nullopt, std::nullopt, true, false, {}},
         LignePanneau{QStringLiteral("Anglais"), QStringLiteral("Non pris en charge"), std::nullopt, false, false, {}}}};
    // Four extra pixels are left in hauteurMax after the five lines, so the list has to round down
    // to reach a height of exactly five lines.
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    id: racine
    width: 700; height: 400; color: "#2A2438"
    property var colonnes
    PanneauPupitre {
        objectName: "panneau"
        x: 20; y: 20; width: 560
        // Room for five lines of 2.15 × 14 under the title.
        hauteurMax: 24 + 0.85 * 14 + 11 * 1.3 + 5 * 2.15 * 14 + 4
        colonnes: racine.colonnes
        colonne: 0
        ligne: 10
        panneauAuClavier: true
    }
})",
                 {{QStringLiteral("colonnes"), colonnes({colonne("Audio", 12, 10), sousTitres})}});
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *audio = f.item("colonne0");
    ASSERT_TRUE(audio);
    QQuickItem *liste = audio->findChild<QQuickItem *>(QStringLiteral("liste"));
    const double ligne = 2.15 * 14;
    EXPECT_NEAR(liste->height(), 5 * ligne, 1e-6) << "whole lines only";
    EXPECT_NEAR(liste->property("contentY").toDouble(), 7 * ligne, 1e-6);
    // Only the lines in view are built: 7 to 11.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f.item(QStringLiteral("ligne%1").arg(i)) != nullptr && audio->isAncestorOf(f.item(QStringLiteral("ligne%1").arg(i))),
                  i >= 7 && i <= 11)
            << i;
    EXPECT_TRUE(f.item("ligne10")->findChild<QQuickItem *>(QStringLiteral("point"))->isVisible());
    // border is a grouped property: QQmlProperty resolves the dotted path "border.width", which a
    // plain QObject::property call doesn't do.
    EXPECT_TRUE(f.item("ligne10")->findChild<QQuickItem *>(QStringLiteral("fond"))->property("border.width").toDouble() > 0
                || QQmlProperty::read(f.item("ligne10")->findChild<QQuickItem *>(QStringLiteral("fond")), "border.width").toDouble() > 0);
    EXPECT_TRUE(f.item("ligne10")->findChild<QQuickItem *>(QStringLiteral("filet"))->isVisible())
        << "the first set-apart line carries the hairline";
    EXPECT_FALSE(f.item("ligne11")->findChild<QQuickItem *>(QStringLiteral("filet"))->isVisible());
    // The column with a detail uses all the room.
    QQuickItem *st = f.item("colonne1");
    // Two lines, one plain and one with a detail: (2.15 + 2.9) × 14 = 70.7, less than the room
    // available, so the list is as high as its content.
    EXPECT_NEAR(st->findChild<QQuickItem *>(QStringLiteral("liste"))->height(), (2.15 + 2.9) * 14, 1e-6);
    EXPECT_EQ(texteDe(st, "titre"), QStringLiteral("SOUS-TITRES"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("panneau_du_pupitre"));

    // One line up (to 6): a 140 ms scroll, not a jump.
    QQuickItem *panneau = f.item("panneau");
    // The column exposes its scroll animation as a property, which lets the test tell a scroll in
    // progress from a jump.
    QObject *defilement = audio->property("defilement").value<QObject *>();
    ASSERT_TRUE(defilement);
    for (int l : {9, 8, 7, 6})
        panneau->setProperty("ligne", l);
    // This is read before the event loop runs again, so the animation can't have ended yet.
    EXPECT_TRUE(defilement->property("running").toBool());
    EXPECT_EQ(defilement->property("duration").toInt(), 140);
    EXPECT_TRUE(attendreQue([&] { return !defilement->property("running").toBool(); }));
    EXPECT_NEAR(liste->property("contentY").toDouble(), 4 * ligne, 1e-6);

    // Another column length: a jump to its current choice.
    panneau->setProperty("ligne", -1);
    // With the line at −1 and the keyboard away, the column has to aim at its chosen line instead
    // of a focused one.
    panneau->setProperty("panneauAuClavier", false);
    f.fenetre()->setProperty("colonnes", colonnes({colonne("Audio", 20, 18)}));
    // The column, its list and its animation are looked up again, because a new column list can
    // replace the items found earlier.
    audio = f.item("colonne0");
    liste = audio->findChild<QQuickItem *>(QStringLiteral("liste"));
    defilement = audio->property("defilement").value<QObject *>();
    EXPECT_FALSE(defilement->property("running").toBool());
    EXPECT_NEAR(liste->property("contentY").toDouble(), 15 * ligne, 1e-6);

    // A tap runs the line's action.
    QQuickItem *cible = f.item("ligne17");
    ASSERT_TRUE(cible);
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                      cible->mapToScene(QPointF(cible->width() / 2, cible->height() / 2)).toPoint());
    EXPECT_EQ(choisie, 17);
}

TEST_F(Panneau, PanneauDesSousTitresAuClavier)
{
    // The notes component is declared but not shown; the end of each pass opens it as a second
    // dialog over the same page.
    const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 1000; height: 760; color: "#202A38"
    Item { objectName: "page"; anchors.fill: parent }
    property Component notes: Component {
        PanneauChoix { titre: "Infos"; choix: [{ libelle: "Rien à choisir", note: true }] }
    }
})";
    for (const char *code : {"fr", "en"}) {
        langue(code);
        const bool fr = QByteArray(code) == "fr";
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QList<ReglagesSousTitres> changements;
        bool fini = false;
        // The call returns a task that ends when the panel closes, so it is connected to a
        // callback rather than awaited: the test must go on pressing keys meanwhile. Both lambdas
        // capture locals by reference, so the panel has to be closed before the pass ends.
        QCoro::connect(ouvrirPanneauSousTitres(
                           f.item("page"), [&](const ReglagesSousTitres &r) { changements.append(r); }, true,
                           ReglagesSousTitres{}, false),
                       qApp, [&] { fini = true; });
        ASSERT_EQ(TorvCouches::dialoguesOuverts(), 1);
        auto ligne = [&](int i) { return f.item(QStringLiteral("choix%1").arg(i)); };
        // The focus sits on an inner item that the line exposes as "focusable", not on the line
        // itself. A line that isn't built yet gives false, which makes this usable in a polling
        // wait.
        auto focalisee = [&](int i) {
            QQuickItem *l = ligne(i);
            return l && l->property("focusable").value<QQuickItem *>()->hasActiveFocus();
        };
        // The image-track note above "Taille", the focus on the current size.
        EXPECT_EQ(texteDe(ligne(0), "libelle"), fr ? QStringLiteral("Piste image : sans effet")
                                                   : QStringLiteral("Image track: no effect"));
        // The section heading belongs to the wrapper around the first line of its group, hence the
        // parentItem.
        EXPECT_EQ(texteDe(ligne(1)->parentItem(), "section"), fr ? QStringLiteral("TAILLE") : QStringLiteral("SIZE"));
        EXPECT_EQ(texteDe(ligne(2), "libelle"), fr ? QStringLiteral("Normale") : QStringLiteral("Normal"));
        EXPECT_TRUE(attendreQue([&] { return focalisee(2); })) << "focus on the current size";
        // Titled for what it sets, not "Settings".
        ASSERT_TRUE(f.item("titre"));
        EXPECT_EQ(f.item("titre")->property("text").toString(),
                  fr ? QStringLiteral("Apparence des sous-titres") : QStringLiteral("Subtitle appearance"));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("reglages_sous_titres_") + QLatin1String(code));
        // A long list keeps the panel 40 from the top and bottom and 420 wide at most.
        QQuickItem *verre = f.item("verreDeFenetre");
        ASSERT_TRUE(verre);
        // The panel is nested in other items, so its rectangle is mapped to the scene before being
        // compared with the window's 760 height; half a pixel is allowed for rounding.
        const QRectF cadre = verre->mapRectToScene(QRectF(0, 0, verre->width(), verre->height()));
        EXPECT_GE(cadre.top(), 40 - 0.5);
        EXPECT_LE(cadre.bottom(), 760 - 40 + 0.5);
        EXPECT_LE(cadre.width(), 420 + 0.5);

        // Down to "Contour" (the note is skipped by the focus), Enter: the note appears at once.
        for (int i = 0; i < 3; ++i)
            f.taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] { return focalisee(5); }));
        EXPECT_EQ(texteDe(ligne(5), "libelle"), fr ? QStringLiteral("Contour") : QStringLiteral("Outline"));
        f.taper(Qt::Key_Return);
        ASSERT_EQ(changements.size(), 1);
        EXPECT_EQ(changements[0].fond, FondSousTitre::contour);
        // The callback receives the complete settings, so changing the background must leave the
        // size as it was.
        EXPECT_EQ(changements[0].taille, TailleSousTitre::normale);
        // No wait here: the new note has to be in place as soon as the key press returns.
        EXPECT_EQ(texteDe(ligne(8), "libelle"), fr ? QStringLiteral("Contour : peu lisible sur une scène claire.")
                                                   : QStringLiteral("Outline: hard to read over a bright scene."));
        EXPECT_TRUE(attendreQue([&] { return focalisee(5); })) << "the focus stays on the chosen line";
        EXPECT_TRUE(ligne(5)->property("actif").toBool());
        EXPECT_EQ(TorvCouches::dialoguesOuverts(), 1) << "the panel stays open";
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("reglages_contour_") + QLatin1String(code));

        // Held Down walks on; away from "Contour" the note goes.
        f.tenir(Qt::Key_Down, 1);
        f.taper(Qt::Key_Return);
        ASSERT_EQ(changements.size(), 2);
        // The exact background reached isn't fixed, just that a second change was reported and
        // that it left the outline.
        EXPECT_NE(changements[1].fond, FondSousTitre::contour);
        EXPECT_NE(texteDe(ligne(8), "libelle"), fr ? QStringLiteral("Contour : peu lisible sur une scène claire.")
                                                   : QStringLiteral("Outline: hard to read over a bright scene."));
        f.taper(Qt::Key_Escape);
        // Waiting for the end of the task also guarantees that the panel's callbacks, which refer
        // to locals of this pass, have finished their work.
        EXPECT_TRUE(attendreQue([&] { return fini; }));

        // Only notes: "Fermer" / "Close" is offered, focused, and closes.
        bool ferme = false;
        QCoro::connect(torvDialogue(f.fenetre()->property("notes").value<QQmlComponent *>(), f.item("page")), qApp,
                       [&](const std::optional<QVariant> &) { ferme = true; });
        ASSERT_TRUE(attendreQue([&] { return focalisee(1); }));
        EXPECT_EQ(texteDe(ligne(1), "libelle"), fr ? QStringLiteral("Fermer") : QStringLiteral("Close"));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("choix_de_notes_") + QLatin1String(code));
        f.taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { return ferme; }));
    }
}

TEST_F(Panneau, ColonnesDuModeleDansLePanneau)
{
    int choisie = -1;
    // The lines are given as label, detail, value at the right, chosen, set apart and action. The
    // second one combines a detail, markup in its label and the set-apart flag.
    std::vector<ColonnePanneau> colonnes{
        {QStringLiteral("Audio"),
         {LignePanneau{QStringLiteral("Français"), std::nullopt, QStringLiteral("5.1"), true, false,
                       [&] { choisie = 0; }},
          LignePanneau{QStringLiteral("Anglais <b>gras</b>"), QStringLiteral("Non pris en charge"), std::nullopt,
                       false, true, [&] { choisie = 1; }}}}};
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 200; color: "#2A2438"
    PanneauPupitre { objectName: "panneau"; x: 10; y: 10; width: 300 }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QObject proprietaire;
    // The columns are given after the window is built, unlike in the scrolling test, and the lines
    // are expected straight away without a wait.
    f.item("panneau")->setProperty("colonnes", QVariant::fromValue(colonnesPourQml(colonnes, &proprietaire)));
    QQuickItem *anglais = f.item("ligne1");
    ASSERT_TRUE(anglais);
    // Titles and languages come from the stream: shown as plain text.
    EXPECT_EQ(texteDe(anglais, "libelle"), QStringLiteral("Anglais <b>gras</b>"));
    // 0 is Text.PlainText in Qt Quick; with automatic detection the <b> tags would be read as
    // formatting.
    EXPECT_EQ(anglais->findChild<QQuickItem *>(QStringLiteral("libelle"))->property("textFormat").toInt(), 0);
    EXPECT_EQ(texteDe(anglais, "detail"), QStringLiteral("Non pris en charge"));
    EXPECT_EQ(texteDe(f.item("ligne0"), "aDroite"), QStringLiteral("5.1"));
    EXPECT_TRUE(anglais->findChild<QQuickItem *>(QStringLiteral("filet"))->isVisible());
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                      anglais->mapToScene(QPointF(anglais->width() / 2, anglais->height() / 2)).toPoint());
    // The value 1 shows that the second line's action ran, so a line with a detail still answers a
    // tap.
    EXPECT_EQ(choisie, 1);
}
