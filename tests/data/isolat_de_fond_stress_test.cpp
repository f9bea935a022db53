// labels: db
// Thousands of mixed requests on both long-lived workers while the interface
// thread keeps queueing more from its event loop: writes racing on one file,
// reads through the worker repositories, replacements, pending deferred
// writes, failures, one death per worker and the gesture memo. Also built
// with ThreadSanitizer by scripts/test-tsan.sh, where it must run clean.
#include "data/fond/isolat_de_fond.h"
#include "data/fond/memoire_de_geste.h"
#include "support/boucle_du_fil.h"
#include "support/demandes_de_test.h"
#include "support/journal_de_test.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace quelso;
using namespace quelso::test;

namespace {

// Writes one key-value entry on the worker's connection.
struct DemandeEcrireKv {
    QString cle;
    QString valeur;
    int numero = 0;

    // The number makes each key unique, so no waiting write is replaced by a later one and each
    // must answer.
    QString file() const { return QStringLiteral("ecrire.") + QString::number(numero); }
    // Runs outside the journal's copies even when the context carries pending writes; a write made
    // under them would be dropped.
    bool sousLeCarnet() const { return false; }
    int executer(EnvironnementDeFond &env)
    {
        env.db.setKv(cle, valeur);
        return numero;
    }
};

// Reads through the worker's repository and its handle.
struct DemandeLire {
    QString cle;
    int numero = 0;

    QString file() const { return QStringLiteral("lire.") + QString::number(numero); }
    // Lowest runs first. With the numbers sent below, n % 6 == 3 gives 1 on fond and n % 6 == 2
    // gives 5 on geste.
    int priorite() const { return numero % 3 == 0 ? 1 : 5; }
    int executer(EnvironnementDeFond &env)
    {
        const QString stamp = env.repo.syncMemos();
        env.repo.memos().sansGenre.insert(cle, numero);
        const std::optional<QString> valeur = env.db.getKv(cle);
        // An entry not written yet counts as length 0, so an early read still answers a value.
        return stamp.isEmpty() ? -1 : static_cast<int>(valeur.value_or(QString()).size());
    }
};

class Stress : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        // Creates the file before the two workers open their own connections to it.
        db_ = TorvDb::open(chemin());
    }
    void TearDown() override
    {
        db_.reset();
        AvecJournal::TearDown();
    }
    std::unique_ptr<TorvDb> db_;
};

// What a request must answer.
enum class Issue { valeur, quelconque, rien, peutEtreRemplacee };

// `valeur` is compared only for Issue::valeur and for a peutEtreRemplacee request that did run.
struct Suivi {
    QFuture<std::optional<int>> futur;
    Issue issue;
    int valeur = 0;
};

TEST_F(Stress, MillesDeDemandesSurLesDeuxFils)
{
    constexpr int kParTour = 40;
    constexpr int kTours = 100;
    IsolatDeFond fond(chemin(), db_.get(), QStringLiteral("torv-fond"));
    IsolatDeFond geste(chemin(), db_.get(), QStringLiteral("torv-geste"));
    MemoireDeGeste memoire(geste, [] { return ContexteDeFond{}; });

    std::vector<Suivi> suivis;
    int tour = 0;

    // Its key lies outside stress.0 to stress.12, so folding it in never changes what the reads
    // look up.
    GesteDiffere enAttente;
    enAttente.cle = QStringLiteral("kv:stress.carnet");
    enAttente.kv = QStringLiteral("stress.carnet");
    enAttente.valeurKv = QStringLiteral("carnet");

    const auto envoyerUnTour = [&] {
        for (int i = 0; i < kParTour; ++i) {
            // Numbers run on across rounds: round 2, i = 5 gives 85.
            const int n = tour * kParTour + i;
            // Parity also splits the kinds: cases 0, 2 and 4 are even and go to geste, cases 1, 3
            // and the failures go to fond.
            IsolatDeFond &cible = n % 2 ? fond : geste;
            ContexteDeFond contexte;
            // The generation moves every 10 rounds and the kids flag every 7, so they mostly
            // change at different rounds and the workers' repositories must adjust while busy.
            contexte.generation = tour / 10;
            contexte.enfant = (tour / 7) % 2;
            if (n % 5 == 0)
                contexte.enAttente = {enAttente};
            // Thirteen keys shared by both workers make their writes collide; a read may find any
            // of several lengths, hence Issue::quelconque.
            const QString cle = QStringLiteral("stress.") + QString::number(n % 13);
            switch (n % 6) {
            case 0:
            case 1:
                suivis.push_back({cible.demander(DemandeEcrireKv{cle, QString(n % 40, u'x'), n}, contexte),
                                  Issue::valeur, n});
                break;
            case 2:
            case 3:
                suivis.push_back({cible.demander(DemandeLire{cle, n}, contexte), Issue::quelconque});
                break;
            case 4:
                // Replaced by the next of the same key while it waits.
                suivis.push_back({cible.demander(DemandeValeur{QStringLiteral("r") + QString::number(n % 4), n, 2},
                                                 contexte),
                                  Issue::peutEtreRemplacee, n});
                break;
            case 5:
                // Case 5 alternates: 5, 17, 29 fail on purpose, while 11, 23, 35 go through the
                // memo with keys m2, m5, m8. Those keys recur, so the answer is not tied to n.
                if (n % 12 == 5)
                    suivis.push_back({cible.demander(DemandeEnEchec{}, contexte), Issue::rien});
                else
                    suivis.push_back({memoire.demander(QStringLiteral("m") + QString::number(n % 9),
                                                       DemandeValeur{QStringLiteral("memo") + QString::number(n % 9), n}),
                                      Issue::quelconque});
                break;
            }
        }
        // One death on each worker, half-way.
        if (tour == kTours / 2) {
            // Queued behind round 50's requests, with 49 rounds still to come, so a fresh worker
            // has to take over. One death stays below the three that make an executor give up.
            suivis.push_back({fond.demander(DemandeFatale{}, {}), Issue::rien});
            suivis.push_back({geste.demander(DemandeFatale{}, {}), Issue::rien});
        }
        ++tour;
    };

    // Declared after what its handler captures, so a failed ASSERT destroys the timer first.
    // Between rounds the event loop can deliver answers.
    QTimer minuterie;
    minuterie.setInterval(1);
    QObject::connect(&minuterie, &QTimer::timeout, [&] {
        envoyerUnTour();
        if (tour == kTours)
            minuterie.stop();
    });
    minuterie.start();
    ASSERT_TRUE(tournerJusqua([&] { return tour == kTours; }, 120000));

    // The last request of each replacement key on each worker always runs.
    for (IsolatDeFond *cible : {&fond, &geste}) {
        for (int k = 0; k < 4; ++k)
            suivis.push_back({cible->demander(DemandeValeur{QStringLiteral("r") + QString::number(k), 1000 + k, 2}, {}),
                              Issue::valeur, 1000 + k});
    }
    const auto tousFinis = [&] {
        // Polled rather than waited on, because the interface thread must keep running its event
        // loop for answers to arrive.
        return std::all_of(suivis.begin(), suivis.end(), [](const Suivi &s) { return s.futur.isFinished(); });
    };
    ASSERT_TRUE(tournerJusqua(tousFinis, 240000));

    int remplacees = 0;
    for (const Suivi &s : suivis) {
        // Cannot block: the assertion above ends the test unless each future is finished.
        const std::optional<int> r = s.futur.result();
        switch (s.issue) {
        case Issue::valeur:
            EXPECT_EQ(r, std::optional<int>(s.valeur));
            break;
        case Issue::quelconque:
            EXPECT_TRUE(r.has_value());
            break;
        case Issue::rien:
            EXPECT_EQ(r, std::nullopt);
            break;
        case Issue::peutEtreRemplacee:
            // A request that ran must give its own number, never that of the one that replaced it.
            if (r)
                EXPECT_EQ(*r, s.valeur);
            else
                ++remplacees;
            break;
        }
    }
    // 100 rounds of 40, 2 deaths and 8 final requests make 4010.
    EXPECT_GT(suivis.size(), 4000u);
    EXPECT_GT(remplacees, 0);
    // Exactly one: the deliberate failures on fond must not count as deaths.
    EXPECT_EQ(fond.morts(), 1);
    EXPECT_EQ(geste.morts(), 1);

    fond.fermer();
    geste.fermer();
    EXPECT_TRUE(fond.attendreLaFinDuFil(std::chrono::seconds(10)));
    EXPECT_TRUE(geste.attendreLaFinDuFil(std::chrono::seconds(10)));
}

} // namespace
