// labels: ui
// The track panel drawn from the track rules on a real window: a refused
// subtitle track keeps its row with its note while "Off" is the choice, and a
// tap on a row runs its track's action, in French and English.
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "features/player/pistes_du_panneau.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The first item named `nom` under `racine` in the visual tree (list rows
// hang from their view's content item).
QQuickItem *dessous(QQuickItem *racine, const QString &nom)
{
    // Accepting a null root lets lookups be chained: when a row is missing, texteDe reports it as
    // absent instead of crashing the run.
    if (!racine)
        return nullptr;
    // The walk is depth first, each child being tested before its own descendants. It follows
    // childItems, the visual parents, where findChild would follow QObject ownership.
    for (QQuickItem *e : racine->childItems()) {
        if (e->objectName() == nom)
            return e;
        if (QQuickItem *t = dessous(e, nom))
            return t;
    }
    return nullptr;
}

QString texteDe(QQuickItem *item, const char *enfant)
{
    QQuickItem *t = dessous(item, QString::fromLatin1(enfant));
    return t ? t->property("text").toString() : QStringLiteral("<absent>");
}

TEST(PanneauDesPistes, UnSousTitreRefuseResteVisibleAvecSaNote)
{
    enregistrerPolices();
    // "auto" and "no" are engine entries, not real tracks, and get no row in the audio column: row
    // 0 there is track 1 and row 1 is track 2.
    const QList<PisteMoteur> audios{{.id = "auto"},
                                    {.id = "no"},
                                    {.id = "1", .type = "audio", .titre = "FRANÇAIS - AC3", .langue = "fre"},
                                    {.id = "2", .type = "audio", .titre = "English", .langue = "eng"}};
    // The title of track 3 holds markup on purpose: the label checked below must show the tags as
    // typed, not as italics.
    const QList<PisteMoteur> sous{{.id = "auto"},
                                  {.id = "no"},
                                  {.id = "3", .type = "sub", .titre = "<i>SDH</i>", .langue = "eng"},
                                  {.id = "4", .type = "sub", .titre = "Commentaires", .langue = "und"}};
    for (const char *code : {"fr", "en"}) {
        const QString langue = QString::fromLatin1(code);
        const bool fr = langue == QLatin1String("fr");
        // The language is set before the window is built, and the same code goes to
        // colonnesDesPistes, so that the scene and the column texts agree.
        ReglagesInterface::instance()->definirEnMemoire(langue, QStringLiteral("auto"));
        FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    id: racine
    width: 640; height: 300; color: "#2A2438"
    property var colonnes: []
    PanneauPupitre {
        x: 20; y: 20; width: 600
        hauteurMax: 260
        colonnes: racine.colonnes
        colonne: -1
        ligne: -1
    }
})");
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QStringList actions;
        QObject proprietaire;
        // Track "3" is passed both as a current track and as the separate argument after it; the
        // expected result is a row with a note while the choice falls on row 0. Both callbacks
        // write to one list, with a prefix telling which of them ran.
        const auto colonnes = colonnesDesPistes(
            std::nullopt, "1", "3", QStringLiteral("3"), langue, [&](const PisteMoteur &p) { actions << "audio " + p.id; },
            [&](const PisteMoteur &p) { actions << "st " + p.id; }, audios, sous);
        f.fenetre()->setProperty("colonnes", QVariant::fromValue(colonnesPourQml(colonnes, &proprietaire)));

        // The second column is awaited because its presence means that both columns exist. On
        // failure the message gives the number of columns the window received.
        ASSERT_TRUE(attendreQue([&] { return f.item("colonne1") != nullptr; }))
            << f.fenetre()->property("colonnes").toList().size();
        QQuickItem *audio = f.item("colonne0");
        QQuickItem *st = f.item("colonne1");
        ASSERT_TRUE(attendreQue([&] { return dessous(st, QStringLiteral("ligne1")) != nullptr; }));
        EXPECT_EQ(texteDe(st, "titre"), fr ? QStringLiteral("SOUS-TITRES") : QStringLiteral("SUBTITLES"));
        // Both columns have a "ligne0" and a "ligne1", so rows are searched under their own column
        // and not from the window.
        QQuickItem *aucun = dessous(st, QStringLiteral("ligne0"));
        QQuickItem *refuse = dessous(st, QStringLiteral("ligne1"));
        ASSERT_TRUE(aucun && refuse);
        EXPECT_EQ(texteDe(aucun, "libelle"), fr ? QStringLiteral("Aucun") : QStringLiteral("Off"));
        EXPECT_TRUE(dessous(aucun, QStringLiteral("point"))->isVisible()) << "Off is the choice";
        EXPECT_EQ(texteDe(refuse, "libelle"), fr ? QStringLiteral("Anglais (<i>SDH</i>)") : QStringLiteral("English (<i>SDH</i>)"));
        EXPECT_EQ(texteDe(refuse, "detail"), fr ? QStringLiteral("Non pris en charge") : QStringLiteral("Not supported"));
        EXPECT_FALSE(dessous(refuse, QStringLiteral("point"))->isVisible());
        // The raw title "FRANÇAIS - AC3" repeats the language, so only "AC3" is left in the
        // parentheses after the translated language name.
        EXPECT_EQ(texteDe(dessous(audio, QStringLiteral("ligne0")), "libelle"),
                  fr ? QStringLiteral("Français (AC3)") : QStringLiteral("French (AC3)"));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("panneau_des_pistes_") + langue);

        // mouseClick takes window coordinates, hence the mapping of the row's centre to the scene.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          refuse->mapToScene(QPointF(refuse->width() / 2, refuse->height() / 2)).toPoint());
        QQuickItem *anglais = dessous(audio, QStringLiteral("ligne1"));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          anglais->mapToScene(QPointF(anglais->width() / 2, anglais->height() / 2)).toPoint());
        // Comparing the whole list checks the order and that each tap ran one action, including
        // the tap on the refused row.
        EXPECT_EQ(actions, (QStringList{"st 3", "audio 2"}));
    }
    // The settings object is a shared instance, so French is put back for the tests that follow in
    // the same process.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
}

} // namespace
