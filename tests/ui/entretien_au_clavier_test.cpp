// labels: ui db
// The upkeep waits while the user types: real key presses in a window of the
// application root keep deferring it by ten minutes, on a simulated clock, and
// it starts once the keys stop.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/torv_app.h"
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/dernier_geste.h"
#include "core/ouvreur_secrets.h"
#include "data/etat/entrees.h"
#include "data/etat/ordonnanceurs.h"
#include "data/synchro/sync_service.h"
#include "platform/coffre_secret.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/temps_simule.h"

#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace test;
using namespace std::chrono_literals;

// Runs the upkeep's deferral logic inside the real application container, with a focused QML item
// receiving key presses and a simulated clock supplying the minutes. SetUp replaces the upkeep
// launcher with one that counts its calls and returns a finished report, so no real maintenance
// runs on the database. The test then reads the outcome from two places: that counter and the
// lines of the test journal.
class EntretienAuClavier : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerLeScellement(coffre_);
        // The last gesture is static state that outlives the fixture, so it is cleared here and
        // again in TearDown; a leftover one could count as recent and shift the deferrals.
        DernierGeste::oublier();
        db_ = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(), TorvDb::Recuperation::permise);
        db_->poserModeDiffere(true);
        moteur_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        k().remplacer(coffreDuCompteProvider, [](Creation &) { return std::make_shared<CoffreEnMemoire>(); });
        k().remplacer(lancerEntretienProvider, [this](Creation &) {
            return std::make_shared<LancerEntretien>([this](const QString &, bool) {
                ++lancements_;
                MaintenanceReport r;
                r.peopleIndexed = 12;
                r.epgPurged = 3400;
                return QtFuture::makeReadyFuture(r);
            });
        });
    }
    void TearDown() override
    {
        // The container was given the raw pointer from db_.get(), so it must close before the
        // database is destroyed.
        fermerLeConteneur();
        db_.reset();
        DernierGeste::oublier();
        installerOuvreurDeSecrets(nullptr);
        AvecJournal::TearDown();
    }
    // Dereferences the current container, so it is valid only between creerLeConteneur and
    // fermerLeConteneur.
    Conteneur &k() { return *conteneurCourant(); }
    int lignes(const QString &morceau) const { return journal().filter(morceau).size(); }

    TempsSimule temps_;
    CoffreEnMemoire coffre_;
    std::unique_ptr<TorvDb> db_;
    QQmlEngine moteur_;
    int lancements_ = 0;
};

TEST_F(EntretienAuClavier, KeysEveryHalfMinuteDeferItUntilTheyStop)
{
    FenetreQml fenetre(QByteArrayLiteral(
        "import QtQuick\nimport Quelso\nWindow { width: 320; height: 200; visible: true; color: \"#202830\"\n"
        "  TorvAppState { }\n"
        "  Rectangle { objectName: \"liste\"; property int touches: 0; anchors.fill: parent; anchors.margins: 20\n"
        "    color: activeFocus ? \"#3a6ea5\" : \"#444\"; focus: true\n"
        "    Text { anchors.centerIn: parent; color: \"white\"; text: \"touches: \" + parent.touches }\n"
        "    Keys.onPressed: (e) => { touches++; e.accepted = true } } }"));
    ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
    QQuickItem *liste = fenetre.item(QStringLiteral("liste"));
    ASSERT_TRUE(liste);
    // Keys reach the item only once it has focus; typing earlier could lose the first press and
    // break the count below.
    ASSERT_TRUE(attendreQue([&] { return fenetre.focus() == liste; }));

    k().lire(maintenanceProvider);
    // Down, Up, Return and Escape in turn, one every 30 s for twenty-five minutes.
    const int touches[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Escape};
    for (int i = 0; i < 50; ++i) {
        fenetre.taper(touches[i % 4]);
        // Each press must be delivered before the clock moves, so that its gesture belongs to the
        // right half minute.
        ASSERT_TRUE(attendreQue([&] { return liste->property("touches").toInt() == i + 1; }));
        temps_.avancer(30s);
    }
    EXPECT_EQ(lancements_, 0);
    // The first try comes at 1 min 30 s, when the latest key is at most 30 s old, under the 2 min
    // limit.
    EXPECT_EQ(lignes(QStringLiteral(
                  "entretien: reporte de 10 min (90 s apres le lancement : un geste il y a moins de 2 min)")),
              1);
    // The next tries fall at 11 min 30 s and 21 min 30 s, both within the 25 minutes of typing;
    // the one after, at 31 min 30 s, is not reached yet.
    EXPECT_EQ(lignes(QStringLiteral("entretien: reporte de 10 min (report de 10 min : un geste il y a moins de 2 min)")),
              2);
    EXPECT_EQ(lignes(QStringLiteral("entretien: toujours pas parti")), 0);

    // The keys stop: the next try, ten minutes after the last deferral, starts it.
    ASSERT_TRUE(temps_.tournerJusqua([&] { return lancements_ == 1; }, 15min));
    // At 31 min 30 s the last key, pressed at 24 min 30 s, is seven minutes old, so nothing defers
    // the start.
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: depart (report de 10 min)")));
    // The figures are those of the report built in SetUp; the match stops at the parenthesis,
    // leaving the rest of the line unchecked.
    EXPECT_TRUE(attendreQue([&] { return lignes(QStringLiteral("entretien: 12 fiches indexees, 3400 programmes perimes "
                                                                "effaces (")) == 1; }));
    // Neither a new gesture nor two more hours may launch the upkeep a second time.
    fenetre.taper(Qt::Key_Down);
    temps_.avancer(2h);
    EXPECT_EQ(lancements_, 1);
}

} // namespace
