// labels: ui db
// The end of a run: what the container's disposal queues still reaches the
// file within the exit budget, and threads that outlive their owners are
// waited for, or the process ends without running its static destructors.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/sortie.h"
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "support/boucle_du_fil.h"
#include "support/journal_de_test.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace quelso;
namespace {

using namespace test;

class SortieTest : public AvecJournal {
protected:
    void TearDown() override
    {
        fermerLeConteneur();
        AvecJournal::TearDown();
    }
};

std::optional<QString> lireDansLeFichier(const QString &chemin, const QString &cle)
{
    auto c = ConnexionSqlite::ouvrir(chemin, ConnexionSqlite::Mode::Existant);
    const auto v = c->valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
    return v ? v->texteOuRien() : std::nullopt;
}

TEST_F(SortieTest, CeQueLaDispositionDuConteneurEcritArriveDansLeFichier)
{
    auto db = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(), TorvDb::Recuperation::permise);
    db->poserModeDiffere(true);
    QQmlEngine moteur;
    moteur.addImportPath(QStringLiteral("qrc:/qt/qml"));
    creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db.get()}, moteur);
    Conteneur &k = *conteneurCourant();
    // A service whose release records a last position, as the player's does.
    TorvDb *poignee = db.get();
    k.remplacer(playerServiceProvider, [poignee](Creation &c) {
        auto service = std::make_shared<PlayerService>(false);
        c.aLaDisposition([poignee] {
            poignee->setKv(QStringLiteral("derniere_position"), QStringLiteral("1234"));
        });
        return service;
    });
    k.lire(playerServiceProvider);
    routeurConstruit();
    db->setKv(QStringLiteral("avant_la_sortie"), QStringLiteral("1"));

    SortieDeLaSeance sortie;
    sortie.commencer(*db);
    EXPECT_TRUE(db->gestesEnAttente().empty());
    fermerLeConteneur();
    ASSERT_EQ(db->gestesEnAttente().size(), 1u) << "the release queued its write after the exit flush";
    sortie.apresLeConteneur(*db);
    EXPECT_TRUE(db->gestesEnAttente().empty());
    EXPECT_FALSE(journalContient(QStringLiteral("NON posee")));
    EXPECT_FALSE(journalContient(QStringLiteral("SQL SUR LE FIL")));

    const QString fichier = *db->chemin();
    db.reset();
    EXPECT_EQ(lireDansLeFichier(fichier, QStringLiteral("avant_la_sortie")), QStringLiteral("1"));
    EXPECT_EQ(lireDansLeFichier(fichier, QStringLiteral("derniere_position")), QStringLiteral("1234"));
}

TEST_F(SortieTest, LesDeuxPosesPartagentLeBudgetEtDisentCeQuiReste)
{
    auto db = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(), TorvDb::Recuperation::permise);
    db->poserModeDiffere(true);
    db->setKv(QStringLiteral("a"), QStringLiteral("1"));
    auto tiers = ConnexionSqlite::ouvrir(*db->chemin());
    tiers->executer(QStringLiteral("BEGIN IMMEDIATE;"));

    SortieDeLaSeance sortie;
    sortie.commencer(*db);
    db->setKv(QStringLiteral("b"), QStringLiteral("2"));
    QElapsedTimer seconde;
    seconde.start();
    sortie.apresLeConteneur(*db);
    // The first wait took the whole budget: the second only tries.
    EXPECT_LT(seconde.elapsed(), SortieDeLaSeance::kBudgetMs);
    EXPECT_EQ(db->gestesEnAttente().size(), 2u);
    const QStringList lignes = journal().filter(QStringLiteral(" NON posee(s) "));
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_TRUE(lignes[1].startsWith(QStringLiteral("geste: 2 ecriture(s) differee(s) NON posee(s)")));
    EXPECT_TRUE(lignes[1].endsWith(QStringLiteral("(kv:a, kv:b)")));
    tiers->executer(QStringLiteral("ROLLBACK;"));
}

// A kept thread that ends in time is joined and the exit goes on as usual.
TEST(FinDuProcessus, UnFilQuiFinitATempsEstJoint)
{
    std::atomic<bool> fini = false;
    auto futur = lancerIsolatPonctuel(QStringLiteral("bref"), [&fini] {
        QThread::msleep(50);
        fini = true;
        return 1;
    });
    EXPECT_EQ(finirLeProcessus(3), 3);
    EXPECT_TRUE(fini);
    EXPECT_EQ(attendreLesFilsGardes(std::chrono::milliseconds(0)), 0);
    EXPECT_EQ(futur.result(), 1);
}

// Ends the process with 9 if static destructors run.
struct Sentinelle {
    ~Sentinelle() { std::_Exit(9); }
};

TEST(FinDuProcessus, UnFilEncoreEnMarcheFinitLeProcessusSansSesDestructeursStatiques)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start: it finds the folder
    // that the parent reads afterwards.
    static const char *const kVariable = "QUELSO_TEST_DOSSIER_DE_SORTIE";
    std::optional<QTemporaryDir> dossier;
    if (!qEnvironmentVariableIsSet(kVariable)) {
        dossier.emplace();
        qputenv(kVariable, dossier->path().toUtf8());
    }
    const QString chemin = qEnvironmentVariable(kVariable);
    EXPECT_EXIT(
        {
            installerJournal(chemin);
            static Sentinelle sentinelle;
            lancerIsolatPonctuel(QStringLiteral("sans fin"), [] {
                for (;;)
                    QThread::sleep(60);
            });
            std::exit(finirLeProcessus(7));
        },
        ::testing::ExitedWithCode(7), "");
    qunsetenv(kVariable);
    EXPECT_TRUE(journalContient(chemin, QStringLiteral(
                                            "sortie: 1 fil(s) encore en marche - fin du processus sans ses destructeurs "
                                            "statiques")));
}

} // namespace
