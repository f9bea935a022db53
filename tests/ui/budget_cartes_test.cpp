// labels: ui
// The card budget of the catalogue pages, served frame by frame on a stepped
// frame clock, with real input events going through the program's input listening.
#include "features/browse/budget_cartes.h"
#include "platform/entrees_de_l_application_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace quelso;
using namespace quelso::test;

namespace {

// Grants per row for each served frame, as "4" or "3+1".
class Releve {
public:
    explicit Releve(std::vector<RangeeAuBudgetState *> rangees) : rangees_(std::move(rangees))
    {
        for (RangeeAuBudgetState *r : rangees_)
            avant_.push_back(r->accorde());
    }
    QString image(HorlogeDImagesFactice &h)
    {
        h.image();
        QStringList parts;
        for (size_t i = 0; i < rangees_.size(); ++i) {
            const int d = rangees_[i]->accorde() - avant_[i];
            if (d > 0)
                parts << QString::number(d);
            avant_[i] = rangees_[i]->accorde();
        }
        return parts.isEmpty() ? QStringLiteral("0") : parts.join(QLatin1Char('+'));
    }

private:
    std::vector<RangeeAuBudgetState *> rangees_;
    std::vector<int> avant_;
};

class BudgetCartesTest : public ::testing::Test {
protected:
    void SetUp() override { fenetre_.create(); }
    void envoyer(QEvent &e) { QCoreApplication::sendEvent(&fenetre_, &e); }
    void touche(QEvent::Type type, int cle = Qt::Key_A)
    {
        QKeyEvent e(type, cle, Qt::NoModifier);
        envoyer(e);
    }
    void souris(QEvent::Type type)
    {
        QMouseEvent e(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        envoyer(e);
    }
    void molette(Qt::ScrollPhase phase)
    {
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(0, 10), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      phase, false);
        envoyer(e);
    }

    HorlogeDImagesFactice h_;
    EntreesDeLApplication entrees_;
    QWindow fenetre_;
};

TEST_F(BudgetCartesTest, QuatreCartesParImageDansLOrdreDInscription)
{
    BudgetCartes budget(h_, &entrees_);
    budget.brancher();
    RangeeAuBudgetState a(&budget, 20, 7), b(&budget, 30, 9), c(&budget, 12, 12);
    EXPECT_EQ(h_.imagesDemandees, 1);
    Releve releve({&a, &b, &c});
    QStringList images;
    while (budget.enAttente() && images.size() < 20)
        images << releve.image(h_);
    EXPECT_EQ(images, QStringList({"4", "3+1", "4", "4", "4", "4", "4"}));
    EXPECT_TRUE(a.complet() && b.complet() && c.complet());
    // Nothing waits: no frame is asked for any more.
    const int demandees = h_.imagesDemandees;
    h_.image();
    EXPECT_EQ(h_.imagesDemandees, demandees);

    // Targets: the first screen, or the whole row when shorter; an empty row waits for nothing.
    RangeeAuBudgetState courte(&budget, 5, 9), vide(&budget, 0, 9);
    EXPECT_EQ(courte.cible(), 5);
    EXPECT_TRUE(vide.complet());
    Releve r2({&courte, &vide});
    EXPECT_EQ(r2.image(h_), "4");
    EXPECT_EQ(r2.image(h_), "1");
    EXPECT_FALSE(budget.enAttente());
}

TEST_F(BudgetCartesTest, LesGestesCoutentUneImageEtPasDeux)
{
    BudgetCartes budget(h_, &entrees_);
    budget.brancher();
    RangeeAuBudgetState r(&budget, 40, 40);
    Releve releve({&r});
    ASSERT_EQ(releve.image(h_), "4");

    // A key press skips the next frame; a second press during that skipped
    // frame does not skip the one after.
    touche(QEvent::KeyPress);
    h_.image(4, 4, 0, 0, [&] { touche(QEvent::KeyPress); });
    EXPECT_EQ(r.accorde(), 4);
    EXPECT_EQ(releve.image(h_), "4");
    // The next press after a granting frame skips again.
    touche(QEvent::KeyPress);
    EXPECT_EQ(releve.image(h_), "0");
    EXPECT_EQ(releve.image(h_), "4");

    // What costs nothing: a key release, a mouse move, a release, a trackpad scroll going on.
    touche(QEvent::KeyRelease);
    souris(QEvent::MouseMove);
    souris(QEvent::MouseButtonRelease);
    molette(Qt::ScrollUpdate);
    EXPECT_EQ(releve.image(h_), "4");

    // What yields: a click, a wheel step, a trackpad scroll or pinch starting.
    for (const auto &geste : std::vector<std::pair<const char *, std::function<void()>>>{
             {"clic", [&] { souris(QEvent::MouseButtonPress); }},
             {"molette", [&] { molette(Qt::NoScrollPhase); }},
             {"panoramique", [&] { molette(Qt::ScrollBegin); }},
             {"zoom",
              [&] {
                  QNativeGestureEvent e(Qt::BeginNativeGesture, QPointingDevice::primaryPointingDevice(), 0,
                                        QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), 0, QPointF());
                  envoyer(e);
              }}}) {
        geste.second();
        EXPECT_EQ(releve.image(h_), "0") << geste.first;
        EXPECT_EQ(releve.image(h_), "4") << geste.first;
    }

    // A requested yield skips one frame, even right after a gesture's skip;
    // asked together, the two cost one frame.
    touche(QEvent::KeyPress);
    EXPECT_EQ(releve.image(h_), "0");
    budget.ceder();
    EXPECT_EQ(releve.image(h_), "0");
    EXPECT_EQ(releve.image(h_), "4");
    touche(QEvent::KeyPress);
    budget.ceder();
    EXPECT_EQ(releve.image(h_), "0");
    EXPECT_EQ(releve.image(h_), "4");

    // Closed: it listens no more.
    EXPECT_EQ(entrees_.nombre(), 1);
    budget.fermer();
    EXPECT_EQ(entrees_.nombre(), 0);
}

TEST_F(BudgetCartesTest, ToutAccorderSuspendreReprendreFermer)
{
    BudgetCartes budget(h_, &entrees_);
    budget.brancher();
    RangeeAuBudgetState a(&budget, 12, 12), b(&budget, 9, 9);
    // An arrow key in the page: every first screen at once.
    budget.toutAccorder();
    EXPECT_FALSE(budget.enAttente());
    EXPECT_EQ(a.accorde(), 12);
    EXPECT_EQ(b.accorde(), 9);

    // A hidden tab serves nothing; showing it again asks for a frame.
    budget.suspendre();
    RangeeAuBudgetState c(&budget, 12, 12);
    h_.image();
    h_.image();
    EXPECT_EQ(c.accorde(), 0);
    const int demandees = h_.imagesDemandees;
    budget.reprendre();
    EXPECT_EQ(h_.imagesDemandees, demandees + 1);
    h_.image();
    EXPECT_EQ(c.accorde(), 4);
    // Resuming what was not suspended does nothing.
    budget.reprendre();

    // A row that changes configuration keeps its count and forgets its cards;
    // moving to another budget leaves the first one.
    int oublis = 0;
    QObject::connect(&c, &RangeeAuBudgetState::cartesOubliees, [&] { ++oublis; });
    c.poserTotal(20);
    EXPECT_EQ(c.accorde(), 4);
    EXPECT_EQ(oublis, 1);
    BudgetCartes autre(h_, &entrees_);
    c.poserBudget(&autre);
    EXPECT_FALSE(budget.enAttente());
    EXPECT_TRUE(autre.enAttente());

    // After closing, a new row never gets cards from it.
    budget.fermer();
    RangeeAuBudgetState tard(&budget, 12, 12);
    for (int i = 0; i < 5; ++i)
        h_.image();
    EXPECT_EQ(tard.accorde(), 0);
    EXPECT_FALSE(budget.enAttente());
}

TEST(QueueDePlaques, Taille)
{
    struct Cas {
        int nombre;
        double l, h, ecart, haut, avance, largeur, hauteur;
    };
    for (const Cas &c : {Cas{3, 150, 225, 12, 12, 58, 648, 237}, Cas{3, 150, 225, 12, 0, 0, 474, 225},
                         Cas{1, 100, 150, 12, 0, 0, 100, 150}, Cas{0, 100, 150, 12, 0, 0, 0, 0}}) {
        const TailleDePlaques t = tailleDeQueueDePlaques(c.nombre, c.l, c.h, c.ecart, c.haut, c.avance);
        EXPECT_DOUBLE_EQ(t.largeur, c.largeur) << c.nombre;
        EXPECT_DOUBLE_EQ(t.hauteur, c.hauteur) << c.nombre;
    }
}

} // namespace

namespace {

TEST(QueueDePlaquesFenetre, TuilesALeurPlace)
{
    FenetreQml fenetre(R"(
import QtQuick
import Quelso
Window {
    width: 700; height: 260; visible: true; color: "#0B0A0F"
    QueueDePlaques {
        objectName: "queue"
        nombre: 3; largeurTuile: 150; hauteurTuile: 225; ecart: 12; decalageHaut: 12; avance: 58
    }
}
)");
    ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
    QQuickItem *queue = fenetre.item(QStringLiteral("queue"));
    ASSERT_TRUE(queue);
    EXPECT_DOUBLE_EQ(queue->implicitWidth(), 648);
    EXPECT_DOUBLE_EQ(queue->implicitHeight(), 237);
    EXPECT_FALSE(queue->isEnabled());
    const QImage image = capturerFenetre(fenetre.fenetre());
    enregistrerCapture(image, QStringLiteral("queue_de_plaques"));
    const QColor fond("#0B0A0F"), tuile("#1C1A24");
    // Lead-in, tile, gap, lead-in, tile... and the top offset above.
    struct Sonde {
        int x, y;
        QColor attendue;
    };
    for (const Sonde &s : {Sonde{29, 120, fond}, Sonde{133, 120, tuile}, Sonde{214, 120, fond},
                           Sonde{240, 120, fond}, Sonde{353, 120, tuile}, Sonde{133, 6, fond},
                           Sonde{570, 120, tuile}, Sonde{660, 120, fond},
                           // Rounded corners: the canvas shows at a tile's very corner.
                           Sonde{59, 13, fond}, Sonde{62, 30, tuile}})
        EXPECT_TRUE(pixelProche(image, s.x, s.y, s.attendue, 8)) << s.x << "," << s.y;
}

} // namespace
