// labels: db
// The sliced rebuilds on a provider-sized catalogue (200,000 films) while
// another worker writes and another reads, each on its own connection and
// thread, as the deferred-write pump and the screens do at the end of an
// import: the writer, waiting up to 5000 ms for the lock, must never wait
// anywhere near that long.
#include "core/db.h"
#include "core/horloge.h"
#include "core/trous_du_verrou.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/projection_par_tranches.h"
#include "support/grand_catalogue.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>
#include <thread>

using namespace quelso;

namespace {

class TranchesSousCharge : public test::AvecJournal {};

std::unique_ptr<ConnexionSqlite> connexionSur(const QString &fichier)
{
    auto c = ConnexionSqlite::ouvrir(fichier, ConnexionSqlite::Mode::Existant);
    reglerConnexion(*c);
    return c;
}

} // namespace

TEST_F(TranchesSousCharge, UnEcrivainConcurrentNEstJamaisAffame)
{
    QString fichier;
    {
        auto db = TorvDb::open(chemin());
        fichier = *db->chemin();
        test::remplirGrandCatalogue(db->connexion(), 200000, 30000);
        // Full tables to replace, as after any import but the first.
        rebatirProjection(db->connexion());
        ASSERT_TRUE(refaireCroisements(db->connexion(), QStringLiteral("preparation")));
    }

    std::atomic<bool> fini{false};
    std::exception_ptr echec;
    ResultatProjectionParTranches projection;
    MesureCroisements croisements;
    int trous = 0;
    std::thread constructeur([&] {
        try {
            auto c = connexionSur(fichier);
            TrousDuVerrou verrou;
            verrou.trou(); // the import's pause before its projection pass
            projection = rebatirProjectionParTranches(*c, verrou);
            croisements = rebatirCroisements(*c, &verrou);
            trous = verrou.trous();
        } catch (...) {
            echec = std::current_exception();
        }
        fini = true;
    });

    qint64 attenteMaxMs = 0;
    int ecritures = 0;
    std::exception_ptr echecEcrivain;
    std::thread ecrivain([&] {
        try {
            auto c = connexionSur(fichier); // busy time-out 5000 ms
            while (!fini) {
                const Chrono attente;
                c->executer(QStringLiteral("BEGIN IMMEDIATE;"));
                attenteMaxMs = std::max(attenteMaxMs, attente.ecouleMs());
                c->executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('essai.ecrivain', ?);"),
                            {++ecritures});
                c->executer(QStringLiteral("COMMIT;"));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } catch (...) {
            echecEcrivain = std::current_exception();
        }
    });

    qint64 lectureMaxMs = 0;
    int lectures = 0;
    std::exception_ptr echecLecteur;
    std::thread lecteur([&] {
        try {
            auto c = connexionSur(fichier);
            while (!fini) {
                const Chrono lecture;
                c->lire(QStringLiteral("SELECT group_key, rep FROM oeuvres_vod ORDER BY rating DESC LIMIT 60;"));
                c->valeur(QStringLiteral("SELECT COUNT(*) FROM vod WHERE cat_id = '12';"));
                lectureMaxMs = std::max(lectureMaxMs, lecture.ecouleMs());
                ++lectures;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } catch (...) {
            echecLecteur = std::current_exception();
        }
    });

    constructeur.join();
    ecrivain.join();
    lecteur.join();
    if (echec)
        std::rethrow_exception(echec);
    if (echecEcrivain)
        std::rethrow_exception(echecEcrivain);
    if (echecLecteur)
        std::rethrow_exception(echecLecteur);

    std::cout << "projection: " << projection.dureeMs << " ms, " << direTenueProjection(projection).toStdString()
              << "\ncroisements: " << croisements.dureeMs << " ms, " << direTenueCroisements(croisements).toStdString()
              << "\npauses " << trous << "; ecrivain: " << ecritures << " ecritures, attente max " << attenteMaxMs
              << " ms; lecteur: " << lectures << " lectures, max " << lectureMaxMs << " ms" << std::endl;
    RecordProperty("tenueMaxMsProjection", static_cast<int>(projection.tenueMaxMs));
    RecordProperty("tenueMaxMsCroisements", static_cast<int>(croisements.tenueMaxMs));
    RecordProperty("attenteMaxMsEcrivain", static_cast<int>(attenteMaxMs));

    auto db = TorvDb::open(chemin());
    EXPECT_TRUE(projectionArmee(db->connexion()));
    EXPECT_TRUE(croisementsServables(db->connexion()));
    EXPECT_EQ(projection.vod, comptesProjetes(db->connexion()).vod);
    EXPECT_GT(projection.vod, 100000);
    EXPECT_GT(trous, 1);
    EXPECT_GT(ecritures, 10);
    EXPECT_GT(lectures, 10);
    // Never starved: each wait stays well inside the writer's busy time-out.
    // How short the waits are on a quiet machine is the benchmark's figure;
    // under a loaded machine one slice can overrun its time budget.
    EXPECT_LT(attenteMaxMs, 4000);
}
