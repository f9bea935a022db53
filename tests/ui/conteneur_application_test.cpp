// labels: ui
// The container of the running program: QML binds to its counters, building
// the router starts the background services once, the redirect reads its
// facts from it, closing it leaves no worker behind, and the volume chosen in
// one run is the next run's.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "core/db.h"
#include "data/fond/isolat_de_fond.h"
#include "player/moteur_lecteur.h"
#include "player/player_service.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

// Drives the application's container against a real database in a temporary folder. The tests make
// it with creerLeConteneur, reach it through conteneurCourant and read its providers from C++,
// from QML and from the redirect. The current container is shared by the whole process, so both
// tests close it before their local database and QML engine go out of scope.
class ConteneurDeLApplication : public test::DossierTemporaire {
protected:
    void TearDown() override
    {
        // Runs a second time after a test that has closed the container itself, so closing must
        // accept that none is left. It comes before the folder's own teardown because the
        // container works on paths inside it.
        fermerLeConteneur();
        DossierTemporaire::TearDown();
    }
};

TEST_F(ConteneurDeLApplication, QmlSuitLesCompteursEtLeRouteurDemarreUneFois)
{
    auto db = TorvDb::open(chemin());
    db->poserModeDiffere(true);
    QQmlEngine moteur;
    moteur.addImportPath(QStringLiteral("qrc:/qt/qml"));
    creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db.get()}, moteur);
    Conteneur &k = *conteneurCourant();

    QQmlComponent composant(&moteur);
    composant.setData("import QtQml\nQtObject {\n property int catalogue: torvVersions.catalogVersion\n"
                      " property bool lance: torvVersions.chargementTermine\n"
                      " function terminer() { torvVersions.chargementTermine = true }\n}",
                      QUrl());
    // Created before the counter is raised: reading 2 later shows that the binding was evaluated
    // again.
    std::unique_ptr<QObject> objet(composant.create());
    ASSERT_TRUE(objet) << composant.errorString().toStdString();
    k.monter(catalogVersionProvider);
    k.monter(catalogVersionProvider);
    EXPECT_EQ(objet->property("catalogue").toInt(), 2);
    EXPECT_FALSE(ConditionsDeRedirection::lire().chargementTermine);
    // The write comes from QML; the provider, the binding and the redirect must then agree on it.
    QMetaObject::invokeMethod(objet.get(), "terminer");
    EXPECT_TRUE(k.lire(chargementTermineProvider));
    EXPECT_TRUE(objet->property("lance").toBool());
    EXPECT_TRUE(ConditionsDeRedirection::lire().chargementTermine);
    EXPECT_FALSE(ConditionsDeRedirection::lire().sourcesPresentes);

    routeurConstruit();
    routeurConstruit();
    EXPECT_EQ(k.creations(routerProvider), 1);
    EXPECT_EQ(k.creations(poseDesGestesProvider), 1);
    EXPECT_EQ(k.creations(porteDuFilProvider), 1);

    // The playback service is made at its first use and released with the container.
    EXPECT_FALSE(k.lire(playerServiceProvider).accelerationMaterielle());

    // The object's bindings read torvVersions, so it goes before the container closes.
    objet.reset();
    fermerLeConteneur();
    EXPECT_EQ(conteneurCourant(), nullptr);
    EXPECT_EQ(IsolatDeFond::filsVivants(), 0);
    EXPECT_FALSE(ConditionsDeRedirection::lire().chargementTermine) << "the in-memory facts are back";
}

TEST_F(ConteneurDeLApplication, LeVolumeChoisiRevientAuLancementSuivant)
{
    // Both rounds use the same path with a new database object, engine and container, so the
    // volume can come back through the stored data.
    for (int lancement = 0; lancement < 2; ++lancement) {
        SCOPED_TRACE(lancement);
        auto db = TorvDb::open(chemin());
        QQmlEngine moteur;
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db.get()}, moteur);
        PlayerService &service = conteneurCourant()->lire(playerServiceProvider);
        if (lancement == 0) {
            EXPECT_EQ(service.volumeChoisi(), 100);
            // Waits for the coroutine to end, so the volume is set before the container closes.
            QCoro::waitFor(service.setVolume(35));
        } else {
            EXPECT_EQ(service.volumeChoisi(), 35);
            // The engine starts at it.
            MoteurLecteur *lecteur = service.player();
            ASSERT_TRUE(lecteur);
            EXPECT_TRUE(QTest::qWaitFor([&] { return lecteur->volume() == 35; }, 5000)) << lecteur->volume();
        }
        fermerLeConteneur();
    }
}

} // namespace
