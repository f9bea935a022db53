// labels: db
// The background executors: real "torv-fond" workers, each with its own
// connection to one real catalogue file, and this test's thread running the
// Qt event loop as the interface thread.
#include "core/connexion_instrumentee.h"
#include "data/fond/executeur_sur_place.h"
#include "data/fond/isolat_de_fond.h"
#include "support/boucle_du_fil.h"
#include "support/demandes_de_test.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <sqlite3.h>

#include <thread>

using namespace quelso;
using namespace quelso::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Optional;

namespace {

// Answers in the order their completions reached the interface thread.
class Ordre {
public:
    void suivre(QFuture<std::optional<int>> futur)
    {
        futur.then(QtFuture::Launch::Sync, [this](std::optional<int> r) { valeurs.push_back(r.value_or(-1)); });
    }
    std::vector<int> valeurs;
};

// The threads the process runs now.
qsizetype filsDuProcessus()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

class IsolatDeFondTest : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        // The file exists before any worker opens it, as after start-up.
        db_ = TorvDb::open(chemin());
    }
    void TearDown() override
    {
        db_.reset();
        AvecJournal::TearDown();
    }

    // Holds the worker in a request of key `cle` until the returned gate opens.
    std::shared_ptr<Loquet> occuper(ExecuteurDeFond &executeur, QFuture<std::optional<int>> *futur = nullptr,
                                    const QString &cle = QStringLiteral("retenue"))
    {
        auto loquet = std::make_shared<Loquet>();
        auto f = executeur.demander(DemandeRetenue{cle, loquet, 100}, {});
        if (futur)
            *futur = f;
        EXPECT_TRUE(loquet->attendreEntree());
        return loquet;
    }

    std::unique_ptr<TorvDb> db_;
};

TEST_F(IsolatDeFondTest, ReplacementPrioritesEtCleEnVol)
{
    IsolatDeFond isolat(chemin(), db_.get());
    QFuture<std::optional<int>> enVol;
    auto loquet = occuper(isolat, &enVol);
    Ordre ordre;

    // Two pending requests with one key: the first completes with nothing at
    // once and the second takes its turn, ahead of a key queued between them.
    auto premiere = isolat.demander(DemandeValeur{QStringLiteral("a"), 1}, {});
    ordre.suivre(isolat.demander(DemandeValeur{QStringLiteral("b"), 2}, {}));
    ordre.suivre(isolat.demander(DemandeValeur{QStringLiteral("a"), 3}, {}));
    ASSERT_TRUE(premiere.isFinished());
    EXPECT_EQ(premiere.result(), std::nullopt);

    // A request with the in-flight key waits; the in-flight one is not cancelled.
    ordre.suivre(isolat.demander(DemandeValeur{QStringLiteral("retenue"), 4}, {}));
    loquet->ouvrir();
    EXPECT_THAT(attendreLeFutur(enVol), Optional(100));
    ASSERT_TRUE(tournerJusqua([&] { return ordre.valeurs.size() == 3; }));
    EXPECT_THAT(ordre.valeurs, ElementsAre(3, 2, 4));

    // Priorities 5, 1, 1 queued behind a request in flight run 1, 1, 5.
    loquet = occuper(isolat);
    Ordre priorites;
    priorites.suivre(isolat.demander(DemandeValeur{QStringLiteral("p5"), 5, 5}, {}));
    priorites.suivre(isolat.demander(DemandeValeur{QStringLiteral("p1a"), 11, 1}, {}));
    priorites.suivre(isolat.demander(DemandeValeur{QStringLiteral("p1b"), 12, 1}, {}));
    loquet->ouvrir();
    ASSERT_TRUE(tournerJusqua([&] { return priorites.valeurs.size() == 3; }));
    EXPECT_THAT(priorites.valeurs, ElementsAre(11, 12, 5));
    EXPECT_EQ(isolat.morts(), 0);
}

// A screen's sequence, written as the program writes them.
QCoro::Task<int> sommeDeDeux(ExecuteurDeFond &executeur)
{
    const std::optional<int> a = co_await executeur.demander(DemandeValeur{QStringLiteral("a"), 20}, {});
    const std::optional<int> b = co_await executeur.demander(DemandeValeur{QStringLiteral("b"), 22}, {});
    co_return a.value_or(0) + b.value_or(0);
}

TEST_F(IsolatDeFondTest, UneSuiteQCoroAttendSesReponses)
{
    IsolatDeFond isolat(chemin(), db_.get());
    EXPECT_EQ(attendreLaTache(sommeDeDeux(isolat)), 42);
}

TEST_F(IsolatDeFondTest, EnVolPourJournal)
{
    IsolatDeFond isolat(chemin(), db_.get());
    EXPECT_EQ(isolat.enVolPourJournal(), std::nullopt);
    QFuture<std::optional<int>> enVol;
    auto loquet = occuper(isolat, &enVol, QStringLiteral("gestes"));
    const QRegularExpression seul(QStringLiteral("^torv-fond\\(gestes \\d+ms\\)$"));
    EXPECT_TRUE(seul.match(isolat.enVolPourJournal().value_or(QString())).hasMatch())
        << isolat.enVolPourJournal().value_or(QString()).toStdString();

    isolat.demander(DemandeValeur{QStringLiteral("x"), 1}, {});
    isolat.demander(DemandeValeur{QStringLiteral("y"), 2}, {});
    // Read from another thread, as the start-up watchdog may.
    std::optional<QString> vu;
    std::thread([&] { vu = isolat.enVolPourJournal(); }).join();
    const QRegularExpression attente(QStringLiteral("^torv-fond\\(gestes \\d+ms, 2 en attente\\)$"));
    EXPECT_TRUE(attente.match(vu.value_or(QString())).hasMatch()) << vu.value_or(QString()).toStdString();

    loquet->ouvrir();
    attendreLeFutur(enVol);
    ASSERT_TRUE(tournerJusqua([&] { return !isolat.enVolPourJournal(); }));
}

TEST_F(IsolatDeFondTest, TroisMortsPuisAbandon)
{
    IsolatDeFond isolat(chemin(), db_.get());
    const int avant = IsolatDeFond::filsVivants();

    // First death, with a request waiting behind: the waiting one runs on a
    // fresh worker.
    auto loquet = std::make_shared<Loquet>();
    auto mort1 = isolat.demander(DemandeFatale{}, {});
    auto apres1 = isolat.demander(DemandeValeur{QStringLiteral("apres"), 7}, {});
    EXPECT_EQ(attendreLeFutur(mort1), std::nullopt);
    EXPECT_THAT(attendreLeFutur(apres1), Optional(7));
    EXPECT_EQ(isolat.morts(), 1);

    auto mort2 = isolat.demander(DemandeFatale{}, {});
    EXPECT_EQ(attendreLeFutur(mort2), std::nullopt);
    EXPECT_EQ(isolat.morts(), 2);
    EXPECT_THAT(attendreLeFutur(isolat.demander(DemandeValeur{QStringLiteral("v"), 8}, {})), Optional(8));

    // The third death gives up: pending requests complete with nothing.
    auto mort3 = isolat.demander(DemandeFatale{}, {});
    auto enAttente = isolat.demander(DemandeValeur{QStringLiteral("w"), 9}, {});
    EXPECT_EQ(attendreLeFutur(mort3), std::nullopt);
    EXPECT_EQ(attendreLeFutur(enAttente), std::nullopt);
    EXPECT_TRUE(isolat.abandonne());

    // From now on: nothing at once, and no thread starts.
    ASSERT_TRUE(tournerJusqua([&] { return IsolatDeFond::filsVivants() == avant; }));
    auto apres = isolat.demander(DemandeValeur{QStringLiteral("z"), 1}, {});
    ASSERT_TRUE(apres.isFinished());
    EXPECT_EQ(apres.result(), std::nullopt);
    EXPECT_FALSE(isolat.filEnMarche());
    EXPECT_EQ(IsolatDeFond::filsVivants(), avant);

    const QStringList lignes = journal();
    EXPECT_THAT(lignes.join(u'\n').toStdString(),
                HasSubstr("fond: isolat MORT (1re fois dans la seance) pendant DemandeFatale, 1 demande(s) en "
                          "attente\n"));
    EXPECT_TRUE(lignes.contains(QStringLiteral("fond: isolat MORT (2e fois dans la seance) pendant DemandeFatale")));
    EXPECT_TRUE(lignes.contains(
        QStringLiteral("fond: isolat MORT (3e fois dans la seance) pendant DemandeFatale, 1 demande(s) en attente")));
    EXPECT_TRUE(lignes.contains(QStringLiteral("fond: isolat ABANDONNE apres 3 morts : les demandes de fond rendent "
                                               "null jusqu a la fin de la seance")));
}

TEST_F(IsolatDeFondTest, FermerAvantEtPendant)
{
    const int avant = IsolatDeFond::filsVivants();
    {
        // Closed before any request: nothing at once, no thread.
        IsolatDeFond isolat(chemin(), db_.get());
        isolat.fermer();
        auto f = isolat.demander(DemandeValeur{}, {});
        ASSERT_TRUE(f.isFinished());
        EXPECT_EQ(f.result(), std::nullopt);
        EXPECT_EQ(IsolatDeFond::filsVivants(), avant);
    }

    // Closed with a request in flight and one pending: the pending one gets
    // nothing at once, the one in flight finishes and is delivered, and the
    // worker ends without counting a death.
    IsolatDeFond isolat(chemin(), db_.get());
    QFuture<std::optional<int>> enVol;
    auto loquet = occuper(isolat, &enVol);
    auto pendante = isolat.demander(DemandeValeur{QStringLiteral("p"), 1}, {});
    isolat.fermer();
    ASSERT_TRUE(pendante.isFinished());
    EXPECT_EQ(pendante.result(), std::nullopt);
    loquet->ouvrir();
    EXPECT_THAT(attendreLeFutur(enVol), Optional(100));
    ASSERT_TRUE(tournerJusqua([&] { return !isolat.filEnMarche(); }));
    EXPECT_EQ(isolat.morts(), 0);
    EXPECT_EQ(IsolatDeFond::filsVivants(), avant);
    EXPECT_FALSE(journalContient(QStringLiteral("MORT")));
}

TEST_F(IsolatDeFondTest, UnEchecRendRienEtLeFilContinue)
{
    IsolatDeFond isolat(chemin(), db_.get());
    EXPECT_EQ(attendreLeFutur(isolat.demander(DemandeEnEchec{}, {})), std::nullopt);
    const auto vue = attendreLeFutur(isolat.demander(DemandeVue{}, {}));
    ASSERT_TRUE(vue);
    // The worker's log place names it and the request it runs.
    EXPECT_EQ(vue->lieu, QStringLiteral(" (isolat torv-fond : vue)"));
    EXPECT_EQ(isolat.morts(), 0);
    EXPECT_TRUE(journal().contains(QStringLiteral("fond: ECHEC en isolat (Erreur : echec voulu)")));
}

TEST_F(IsolatDeFondTest, LeContexteRegleLeDepotDuFil)
{
    IsolatDeFond isolat(chemin(), db_.get());
    const auto vue = [&](ContexteDeFond contexte) {
        return attendreLeFutur(isolat.demander(DemandeVue{}, std::move(contexte))).value_or(VueDuFil{});
    };
    ContexteDeFond contexte;
    // The first request always empties the fresh repository's memos.
    EXPECT_EQ(vue(contexte).generation, 1);
    // The same kids flag, French-only flag and generation: nothing.
    EXPECT_EQ(vue(contexte).generation, 1);
    contexte.generation = 4;
    EXPECT_EQ(vue(contexte).generation, 2);
    contexte.enfant = true;
    const VueDuFil enfant = vue(contexte);
    EXPECT_TRUE(enfant.enfant);
    EXPECT_EQ(enfant.generation, 3);
    contexte.frenchOnly = true;
    const VueDuFil francais = vue(contexte);
    EXPECT_TRUE(francais.francais);
    EXPECT_EQ(francais.generation, 4);
}

// Reads the progress rows of the viewing table; writes one more when `ecrire`.
struct DemandeProgressions {
    QString cle = QStringLiteral("progressions");
    bool carnet = true;
    bool ecrire = false;

    QString file() const { return cle; }
    bool sousLeCarnet() const { return carnet; }
    qint64 executer(EnvironnementDeFond &env)
    {
        if (ecrire)
            env.db.connexion().executer(QStringLiteral(
                "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, updated_at) "
                "VALUES (1, 'vod', 'v:2', 10, 5000, 0, 1);"));
        return env.db.connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM watch;"))->entier();
    }
};

TEST_F(IsolatDeFondTest, LesGestesEnAttenteSontVusParLaDemande)
{
    db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
    db_->setKv(QStringLiteral("x"), QStringLiteral("en base"));

    IsolatDeFond isolat(chemin(), db_.get());
    // Without pending writes: a plain run, no writes set.
    const auto simple = attendreLeFutur(isolat.demander(DemandeVue{}, {}));
    EXPECT_EQ(simple->kv, QStringLiteral("en base"));
    EXPECT_EQ(simple->gestesDuContexte, 0);

    ContexteDeFond contexte;
    contexte.seance = QStringLiteral("12.34");
    GesteDiffere ecriture;
    ecriture.cle = QStringLiteral("kv:x");
    ecriture.kv = QStringLiteral("x");
    ecriture.valeurKv = QStringLiteral("en attente");
    GesteDiffere progression;
    progression.cle = QStringLiteral("watch|1|vod|v:1");
    // Numbered after every write of the run the file already holds.
    progression.numero = 1;
    progression.ecritures = {{QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, "
                                             "duration_s, watched, updated_at) VALUES (1, 'vod', 'v:1', 100, 5000, "
                                             "0, 1);"),
                              {}}};
    contexte.enAttente = {ecriture, progression};
    const auto sous = attendreLeFutur(isolat.demander(DemandeVue{}, contexte));
    EXPECT_EQ(sous->kv, QStringLiteral("en attente"));
    EXPECT_EQ(sous->gestesDuContexte, 1);
    // The pending progress is read over the copies of the viewing tables.
    EXPECT_THAT(attendreLeFutur(isolat.demander(DemandeProgressions{}, contexte)), Optional(1));

    // A request that writes the viewing tables runs outside the copies: the
    // key-value write is folded in all the same, the progress is not there.
    const auto hors = attendreLeFutur(isolat.demander(DemandeVue{QStringLiteral("ecrit"), QStringLiteral("x"), false},
                                                      contexte));
    EXPECT_EQ(hors->kv, QStringLiteral("en attente"));
    EXPECT_THAT(attendreLeFutur(isolat.demander(DemandeProgressions{.carnet = false}, contexte)), Optional(0));

    // What a read under the journal writes is dropped, and the line names the request.
    EXPECT_THAT(attendreLeFutur(isolat.demander(DemandeProgressions{.ecrire = true}, contexte)), Optional(2));
    EXPECT_TRUE(journalContient(QStringLiteral("geste: la demande progressions a ECRIT pendant une lecture sous le "
                                               "carnet (1 ligne(s))")));

    // The writes are the request's only: the next one reads the file again.
    const auto ensuite = attendreLeFutur(isolat.demander(DemandeVue{}, {}));
    EXPECT_EQ(ensuite->kv, QStringLiteral("en base"));
    EXPECT_EQ(ensuite->gestesDuContexte, 0);
    EXPECT_THAT(attendreLeFutur(isolat.demander(DemandeProgressions{}, {})), Optional(0));
}

// Writes the key-value entry `cle`, once its gate opens when it has one, then
// fails when `echouer`.
struct DemandeQuiEcritLeKv {
    QString cle;
    QString valeur;
    bool echouer = false;
    std::shared_ptr<Loquet> loquet;

    QString file() const { return QStringLiteral("kv.") + cle; }
    bool executer(EnvironnementDeFond &env)
    {
        if (loquet)
            loquet->entrerEtAttendre();
        env.db.connexion().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"),
                                    {cle, valeur});
        if (echouer)
            throw Erreur(QStringLiteral("echec voulu"));
        return true;
    }
};

TEST_F(IsolatDeFondTest, UnInstantaneEstAppliqueMemeSansResultat)
{
    db_->chargerLeMiroir();
    ASSERT_NE(db_->miroir(), nullptr);
    IsolatDeFond isolat(chemin(), db_.get());

    // A request that changed a mirrored table and then failed: its changes
    // reach the mirror all the same.
    EXPECT_EQ(attendreLeFutur(isolat.demander(DemandeQuiEcritLeKv{QStringLiteral("m"), QStringLiteral("fond"), true},
                                              {})),
              std::nullopt);
    EXPECT_EQ(db_->miroir()->kv(QStringLiteral("m")), QStringLiteral("fond"));

    // The snapshot is applied at the clock of the sending: the interface's
    // write made while the request ran is newer and stays.
    auto loquet = std::make_shared<Loquet>();
    auto enVol = isolat.demander(DemandeQuiEcritLeKv{QStringLiteral("n"), QStringLiteral("fond"), false, loquet}, {});
    ASSERT_TRUE(loquet->attendreEntree());
    db_->miroir()->ecrireKv(QStringLiteral("n"), QStringLiteral("fil"));
    loquet->ouvrir();
    EXPECT_THAT(attendreLeFutur(enVol), Optional(true));
    EXPECT_EQ(db_->miroir()->kv(QStringLiteral("n")), QStringLiteral("fil"));
    EXPECT_EQ(db_->miroir()->kv(QStringLiteral("m")), QStringLiteral("fond"));
}

// Bytes the worker's connection holds in its page cache, after reading the
// whole ballast table when `lire`.
struct DemandeCacheDuFil {
    bool lire = false;

    QString file() const { return QStringLiteral("cache"); }
    qint64 executer(EnvironnementDeFond &env)
    {
        if (lire)
            env.db.connexion().lire(QStringLiteral("SELECT sum(length(x)) FROM lest;"));
        int octets = 0;
        int plusHaut = 0;
        sqlite3_db_status(env.db.connexion().brut(), SQLITE_DBSTATUS_CACHE_USED, &octets, &plusHaut, 0);
        return octets;
    }
};

TEST_F(IsolatDeFondTest, AuReposLeFilRendSonCache)
{
    // 4 MiB of rows: a full read fills the worker's page cache with them.
    db_->connexion().executer(QStringLiteral("CREATE TABLE lest(x BLOB);"));
    db_->connexion().executer(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                             "WHERE i < 1024) INSERT INTO lest SELECT randomblob(4000) FROM n;"));
    // A runtime may add a thread of its own with the first one started (the
    // thread sanitizer does): one started and ended first counts it before.
    std::thread([] {}).join();
    const qsizetype filsAvant = filsDuProcessus();
    std::optional<IsolatDeFond> garde(std::in_place, chemin(), db_.get());
    IsolatDeFond &isolat = *garde;
    const std::optional<qint64> plein = attendreLeFutur(isolat.demander(DemandeCacheDuFil{true}, {}));
    ASSERT_TRUE(plein);
    EXPECT_GT(*plein, 3 << 20);

    // Idle, the worker gives its cache back once, and says so.
    ASSERT_TRUE(tournerJusqua([&] { return journalContient(QStringLiteral("memoire: torv-fond rend ")); }));
    EXPECT_LT(attendreLeFutur(isolat.demander(DemandeCacheDuFil{}, {})).value_or(-1), 256 << 10);
    const QStringList lignes = journal().filter(QStringLiteral("memoire: torv-fond rend "));
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_THAT(lignes.front().toStdString(), HasSubstr(" Kio de cache au repos"));
    EXPECT_EQ(isolat.morts(), 0);

    // What the worker did at rest ended with it: no thread of its making
    // outlives it (one would still run as the process ends).
    garde.reset();
    EXPECT_LE(filsDuProcessus(), filsAvant);
}

TEST_F(IsolatDeFondTest, ExecuteurSurPlace)
{
    // On the interface's own handle (the door connection), requests run on a
    // second connection to the same file, on the calling thread.
    std::unique_ptr<TorvDb> fil = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe({}));
    ExecuteurSurPlace executeur(*fil);
    EXPECT_NE(&executeur.baseDesDemandes(), fil.get());
    ExecuteurSurPlace simple(*db_);
    EXPECT_EQ(&simple.baseDesDemandes(), db_.get());

    // The same queue rules: a replaced request completes with nothing at
    // once, then the lowest priority runs first.
    // The first request is taken at once; the others wait behind it.
    Ordre ordre;
    ordre.suivre(executeur.demander(DemandeValeur{QStringLiteral("x"), 0}, {}));
    auto remplacee = executeur.demander(DemandeValeur{QStringLiteral("a"), 1}, {});
    ordre.suivre(executeur.demander(DemandeValeur{QStringLiteral("b"), 2, 5}, {}));
    ordre.suivre(executeur.demander(DemandeValeur{QStringLiteral("c"), 3, 1}, {}));
    ordre.suivre(executeur.demander(DemandeValeur{QStringLiteral("a"), 4, 1}, {}));
    ASSERT_TRUE(remplacee.isFinished());
    EXPECT_EQ(remplacee.result(), std::nullopt);
    ASSERT_TRUE(tournerJusqua([&] { return ordre.valeurs.size() == 4; }));
    EXPECT_THAT(ordre.valeurs, ElementsAre(0, 4, 3, 2));

    // A failure is logged and answers nothing; the next request runs.
    EXPECT_EQ(attendreLeFutur(executeur.demander(DemandeEnEchec{}, {})), std::nullopt);
    EXPECT_TRUE(journal().contains(QStringLiteral("fond: ECHEC sur place (Erreur : echec voulu)")));
    const auto vue = attendreLeFutur(executeur.demander(DemandeVue{}, {}));
    ASSERT_TRUE(vue);
    EXPECT_EQ(vue->generation, 1);

    // Closing: the pending request answers nothing at once, the one already
    // scheduled when its task runs.
    auto planifiee = executeur.demander(DemandeValeur{QStringLiteral("o"), 1}, {});
    auto pendante = executeur.demander(DemandeValeur{QStringLiteral("p"), 1}, {});
    executeur.fermer();
    ASSERT_TRUE(pendante.isFinished());
    EXPECT_EQ(pendante.result(), std::nullopt);
    EXPECT_FALSE(planifiee.isFinished());
    EXPECT_EQ(attendreLeFutur(planifiee), std::nullopt);
    auto apres = executeur.demander(DemandeValeur{QStringLiteral("q"), 1}, {});
    ASSERT_TRUE(apres.isFinished());
    EXPECT_EQ(apres.result(), std::nullopt);
}

} // namespace
