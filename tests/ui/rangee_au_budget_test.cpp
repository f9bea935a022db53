// labels: ui
// Rows of cards rationed by the card budget, in a real window: skeleton tiles
// first, then the granted cards taking the tiles' places frame by frame on a
// stepped frame clock, with real key events going through the program's hooks.
#include "features/browse/budget_cartes.h"
#include "platform/entrees_de_l_application_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QPointer>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray kFenetre = R"(
import QtQuick
import Quelso
Window {
    width: 1000; height: 900; visible: true; color: "#0B0A0F"
    Column {
        width: parent.width
        spacing: 16
        Repeater {
            model: [ { titre: "Reprendre", total: 20, ecran: 7 },
                     { titre: "Tendances", total: 9, ecran: 9 },
                     { titre: "Nouveautes", total: 12, ecran: 12 },
                     { titre: "Vide", total: 0, ecran: 9 } ]
            RangeeAuBudget {
                id: rangee
                required property var modelData
                required property int index
                objectName: "rangee" + index
                width: parent.width
                titre: modelData.titre
                total: modelData.total
                premierEcran: modelData.ecran
                hauteur: 150
                plaques: Component { QueueDePlaques { largeurTuile: 100; hauteurTuile: 150; ecart: 12 } }
                carte: Component {
                    Rectangle {
                        required property int index
                        objectName: "carte" + rangee.index + "_" + index
                        width: 100; height: 150; radius: 12
                        color: "#9B7BFF"
                        Text { anchors.centerIn: parent; text: parent.index; color: "#F4F2F8"; font.pixelSize: 28 }
                    }
                }
            }
        }
    }
}
)";

class RangeeAuBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fenetre_.ok()) << fenetre_.erreurs().toStdString();
        budget_.brancher();
        // Rows register in the order they receive the budget.
        for (int r = 0; r < 4; ++r) {
            rangees_[r] = fenetre_.item(QStringLiteral("rangee%1").arg(r));
            ASSERT_TRUE(rangees_[r]);
            rangees_[r]->setProperty("budget", QVariant::fromValue(&budget_));
        }
    }

    QQuickItem *carte(int r, int i) const { return fenetre_.item(QStringLiteral("carte%1_%2").arg(r).arg(i)); }
    int accorde(int r) const { return rangees_[r]->property("accorde").toInt(); }
    // Where the row's skeleton tiles are in the window, in order; empty when none.
    QList<double> tuiles(int r) const
    {
        QList<double> xs;
        std::function<void(QQuickItem *)> parcourir = [&](QQuickItem *i) {
            if (i->objectName() == QLatin1String("tuile") && i->isVisible())
                xs << i->mapToScene(QPointF(0, 0)).x();
            for (QQuickItem *e : i->childItems())
                parcourir(e);
        };
        parcourir(rangees_[r]);
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    // Serves one frame and waits for the rows to show what was granted.
    void image()
    {
        h_.image();
        EXPECT_TRUE(attendreQue([&] {
            for (int r = 0; r < 3; ++r) {
                const int g = accorde(r);
                if (g > 0 && !carte(r, g - 1))
                    return false;
            }
            return true;
        }));
    }

    FenetreQml fenetre_{kFenetre};
    HorlogeDImagesFactice h_;
    EntreesDeLApplication entrees_;
    BudgetCartes budget_{h_, &entrees_};
    QQuickItem *rangees_[4] = {};
};

TEST_F(RangeeAuBudgetTest, LesCartesPrennentLaPlaceDesTuiles)
{
    const double marge = QQmlProperty::read(fenetre_.item(QStringLiteral("railDeLaRangee")), "marge").toDouble();
    ASSERT_GT(marge, 0);
    const double pas = 100 + 12;

    // Nothing granted: every row is its title over tiles for all its cards, from the left margin.
    for (int r = 0; r < 3; ++r) {
        const QList<double> xs = tuiles(r);
        const int total = rangees_[r]->property("total").toInt();
        ASSERT_EQ(xs.size(), total) << r;
        for (int i = 0; i < total; ++i)
            EXPECT_DOUBLE_EQ(xs[i], marge + i * pas) << r << "/" << i;
    }
    // An empty row takes no room and waits for nothing.
    EXPECT_DOUBLE_EQ(rangees_[3]->implicitHeight(), 0);
    EXPECT_TRUE(tuiles(3).isEmpty());

    // Frame after frame: 4 cards, given to the rows in order (7, 9 and 12 first-screen cards).
    const QList<QList<int>> attendus = {{4, 0, 0}, {7, 1, 0}, {7, 5, 0}, {7, 9, 0}, {7, 9, 4}, {7, 9, 8}, {7, 9, 12}};
    QList<QPointer<QQuickItem>> premieres;
    for (int n = 0; n < attendus.size(); ++n) {
        image();
        for (int r = 0; r < 3; ++r) {
            const int g = accorde(r);
            ASSERT_EQ(g, attendus[n][r]) << "image " << n << " rangee " << r;
            const int total = rangees_[r]->property("total").toInt();
            const bool complet = rangees_[r]->property("complet").toBool();
            // Cards where the tiles were, then tiles for the rest right after them.
            for (int i = 0; i < g; ++i) {
                QQuickItem *c = carte(r, i);
                ASSERT_TRUE(c) << r << "/" << i;
                EXPECT_DOUBLE_EQ(c->mapToScene(QPointF(0, 0)).x(), marge + i * pas) << r << "/" << i;
            }
            const QList<double> xs = tuiles(r);
            ASSERT_EQ(xs.size(), complet ? 0 : total - g) << r;
            for (int i = 0; i < xs.size(); ++i)
                EXPECT_DOUBLE_EQ(xs[i], marge + (g + i) * pas) << r << "/" << i;
        }
        if (n == 0) {
            for (int i = 0; i < 4; ++i)
                premieres << carte(0, i);
        }
        if (n == 1) {
            // Cards already shown are kept as they are: the row grew in place.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(premieres[i].data(), carte(0, i)) << i;
            const QImage capture = capturerFenetre(fenetre_.fenetre());
            enregistrerCapture(capture, QStringLiteral("rangees_au_budget"));
            // The second row's one card is drawn where its first tile was; a tile follows it.
            const int y = qRound(carte(1, 0)->mapToScene(QPointF(0, 75)).y());
            EXPECT_TRUE(pixelProche(capture, qRound(marge + 10), y, QColor("#9B7BFF"), 8));
            EXPECT_FALSE(pixelProche(capture, qRound(marge + pas + 10), y, QColor("#9B7BFF"), 40));
            EXPECT_FALSE(pixelProche(capture, qRound(marge + pas + 10), y, QColor("#0B0A0F"), 4));
            // The first row, complete, holds cards beyond its first screen.
            EXPECT_TRUE(pixelProche(capture, qRound(marge + 7 * pas + 10),
                                    qRound(carte(0, 0)->mapToScene(QPointF(0, 75)).y()), QColor("#9B7BFF"), 8));
        }
    }
    EXPECT_FALSE(budget_.enAttente());
    // Complete: the rail holds every card of the row, built as it scrolls.
    const QPointer<QQuickItem> premiere = carte(0, 0);
    ASSERT_TRUE(premiere);
    EXPECT_EQ(premieres[0].data(), premiere.data());
}

TEST_F(RangeeAuBudgetTest, UneToucheCedeUneImage)
{
    image();
    ASSERT_EQ(accorde(0), 4);
    // A real key press: the next frame builds nothing; its release changes nothing.
    fenetre_.touche(QEvent::KeyPress, Qt::Key_A);
    image();
    EXPECT_EQ(accorde(0), 4);
    fenetre_.touche(QEvent::KeyRelease, Qt::Key_A);
    image();
    EXPECT_EQ(accorde(0), 7);
    EXPECT_EQ(accorde(1), 1);

    // Everything at once (what the page does on an arrow key): every row shows its first screen.
    budget_.toutAccorder();
    EXPECT_FALSE(budget_.enAttente());
    EXPECT_TRUE(attendreQue([&] { return carte(1, 8) && carte(2, 11); }));
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(tuiles(r).isEmpty()) << r;

    // A new configuration forgets the cards built for the old one; what was granted stays.
    QPointer<QQuickItem> ancienne = carte(1, 0);
    rangees_[1]->setProperty("total", 14);
    EXPECT_EQ(accorde(1), 9);
    EXPECT_TRUE(attendreQue([&] { return ancienne.isNull() && carte(1, 0) && carte(1, 13); }));
}

} // namespace
