// labels: db
// The interface thread's instrumented connection on a real file: timing and
// "LENT" lines with their thinning, key labels, lock waits, the door and its
// named exception. Time moves only inside statements, through a SQL function
// `patienter(us)` that advances this thread's monotonic clock.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace quelso;
using namespace quelso::test;

namespace {

struct Rapport {
    double ms;
    QString libelle;
    std::optional<QString> cle;
};

// Turns its microseconds into nanoseconds on the fixture's counter: patienter(16000) adds
// 16,000,000 ns, or 16 ms. It returns NULL, so a condition such as patienter(120000) IS NULL holds
// and still spends the time.
void patienter(sqlite3_context *contexte, int, sqlite3_value **arguments)
{
    auto *ns = static_cast<qint64 *>(sqlite3_user_data(contexte));
    *ns += sqlite3_value_int64(arguments[0]) * 1000;
    sqlite3_result_null(contexte);
}

// The clock stands still unless patienter, avancerMs() or a test's busy handler moves it, which
// makes the durations exact. They all work on the shared counter ns_, while rapports collects what
// the observer receives, slow or not.
class Fil : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        poserHorlogeMonotone([ns = ns_] { return *ns; });
    }
    void TearDown() override
    {
        poserHorlogeMonotone({});
        AvecJournal::TearDown();
    }

    ConnexionInstrumentee::Observateur observateur()
    {
        return [this](double ms, const QString &libelle, const std::optional<QString> &cle) {
            rapports.push_back({ms, libelle, cle});
        };
    }
    // A wrapped connection on a file of its own, with `patienter` and a table t.
    std::unique_ptr<ConnexionInstrumentee> ouvrir()
    {
        auto c = std::make_unique<ConnexionInstrumentee>(
            ConnexionSqlite::ouvrir(chemin(QStringLiteral("fil.sqlite"))), observateur());
        brancherPatienter(*c);
        c->executer(QStringLiteral("CREATE TABLE t(x INTEGER PRIMARY KEY);"));
        rapports.clear();
        return c;
    }
    void brancherPatienter(Connexion &c)
    {
        // Registered on the raw handle, so it is needed once per connection and is not itself
        // reported. SQLite gets a bare pointer to the counter and no destructor: ns_ must outlive
        // the connection.
        sqlite3_create_function_v2(c.brut(), "patienter", 1, SQLITE_UTF8, ns_.get(), &patienter, nullptr, nullptr,
                                   nullptr);
    }
    void avancerMs(qint64 ms) { *ns_ += ms * 1'000'000; }

    std::shared_ptr<qint64> ns_ = std::make_shared<qint64>(1'000'000'000);
    std::vector<Rapport> rapports;
};

} // namespace

// Pins the limit from both sides: 15.9 ms writes no line and 16.0 ms does, so the bound itself
// counts as slow. The observer gets both durations.
TEST_F(Fil, SeizeMillisecondesSontLentesEtQuinzeVirguleNeufNon)
{
    auto c = ouvrir();
    c->lire(QStringLiteral("SELECT patienter(15900);"));
    EXPECT_TRUE(journal().isEmpty());
    c->lire(QStringLiteral("SELECT patienter(16000);"));
    EXPECT_EQ(journal(), QStringList{QStringLiteral("LENT lecture 16ms : SELECT patienter(16000); (fil)")});

    ASSERT_EQ(rapports.size(), 2u);
    EXPECT_DOUBLE_EQ(rapports[0].ms, 15.9);
    EXPECT_EQ(rapports[0].libelle, QStringLiteral("SELECT patienter(15900);"));
    EXPECT_EQ(rapports[0].cle, std::nullopt);
    EXPECT_DOUBLE_EQ(rapports[1].ms, 16.0);
}

// Counted from the start of the first read, the three reads end at 20, 340 and 660 ms, and the
// first alone is logged. The 120 ms write ends at 1080 and is logged despite the spacing, carrying
// the two held back. The next read ends at 1100 and is held; the last ends at 1100 + 1960 + 20 =
// 3080, exactly 2000 ms after the write, and shows.
TEST_F(Fil, UneRafaleDeLentsCourtsDonneUneLigneParDeuxSecondes)
{
    auto c = ouvrir();
    for (int i = 0; i < 3; ++i) {
        c->lire(QStringLiteral("SELECT patienter(20000);"));
        avancerMs(300);
    }
    c->executer(QStringLiteral("INSERT INTO t SELECT 1 WHERE patienter(120000) IS NULL;"));
    // Right after, a short one is held back; 2 s after the last line it shows,
    // with the count of the one not shown.
    c->lire(QStringLiteral("SELECT patienter(20000);"));
    avancerMs(1960);
    c->lire(QStringLiteral("SELECT patienter(20000);"));
    EXPECT_EQ(journal(), (QStringList{
                             QStringLiteral("LENT lecture 20ms : SELECT patienter(20000); (fil)"),
                             QStringLiteral("LENT ecriture 120ms : INSERT INTO t SELECT 1 WHERE patienter(120000) "
                                            "IS NULL; (fil) (+2 tues)"),
                             QStringLiteral("LENT lecture 20ms : SELECT patienter(20000); (fil) (+1 tues)"),
                         }));
    EXPECT_EQ(rapports.size(), 6u);
}

TEST_F(Fil, UneEcritureKvLenteNommeSaCleEtLeSiteSesBlocs)
{
    auto db = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(observateur()));
    // Wrapped before preparation: the pragmas are timed too (the wait for
    // the lock is set through SQLite's handler, not a statement).
    ASSERT_FALSE(rapports.empty());
    EXPECT_EQ(rapports.front().libelle, QStringLiteral("PRAGMA journal_mode = WAL;"));
    brancherPatienter(db->connexion());
    // setKv() runs its own fixed statement, so the delay comes from a temporary trigger on the
    // table it writes to; the insert then takes 30 ms.
    db->connexion().executer(QStringLiteral(
        "CREATE TEMP TRIGGER lent AFTER INSERT ON main.kv BEGIN SELECT patienter(30000); END;"));
    rapports.clear();

    db->setKv(QStringLiteral("pref.seek_step"), QStringLiteral("15"));
    {
        // The site's name lasts for this block. It replaces the SQL as the observer's label, and
        // siteSql() is empty again afterwards.
        const SiteSqlEnCours site(QStringLiteral("empreinte:memos"));
        db->connexion().lire(QStringLiteral("SELECT patienter(17000);"));
    }
    db->connexion().lire(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {QStringLiteral("pref.seek_step")});

    // The statement is cut after 90 characters, which falls inside "excluded.value"; the key label
    // in front is not part of that count.
    EXPECT_EQ(journalHorsMontee(),
              (QStringList{QStringLiteral("LENT ecriture 30ms : [cle pref.seek_step] INSERT INTO kv(key, value) "
                                          "VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.va\u2026 (fil)"),
                           // Within 2 s of the first, but 100 ms is not reached: held back.
                           }));
    ASSERT_EQ(rapports.size(), 3u);
    EXPECT_EQ(rapports[0].cle, QStringLiteral("pref.seek_step"));
    EXPECT_EQ(rapports[1].libelle, QStringLiteral("empreinte:memos"));
    EXPECT_EQ(rapports[1].cle, std::nullopt);
    EXPECT_EQ(rapports[2].cle, QStringLiteral("pref.seek_step"));
    EXPECT_EQ(siteSql(), std::nullopt);

    // Counted from the start of setKv(), its line came at 30 ms and the held read ended at 47.
    // Another 2000 ms and a 17 ms read give 2064, past the 2 s spacing, so the line shows and
    // counts the held one.
    avancerMs(2000);
    {
        const SiteSqlEnCours site(QStringLiteral("empreinte:memos"));
        db->connexion().lire(QStringLiteral("SELECT patienter(17000);"));
    }
    EXPECT_EQ(journalHorsMontee().last(),
              QStringLiteral("LENT lecture 17ms : empreinte:memos - SELECT patienter(17000); (fil) (+1 tues)"));
}

TEST_F(Fil, LAttenteDuVerrouEstSignaleeEtLOccupationTransmise)
{
    auto c = ouvrir();
    auto autre = ConnexionSqlite::ouvrir(chemin(QStringLiteral("fil.sqlite")));
    struct Attente {
        qint64 *ns;
        Connexion *autre;
        int lacheAu; // the other connection lets go at this call; -1 never
        qint64 pasMs;
    };
    // SQLite calls this while the lock is busy and numbers the calls from 0. Returning 1 makes it
    // try again, and 0 makes it give up. The clock moves here, inside the statement, so the wait
    // is part of its measured time.
    const auto gestionnaire = [](void *p, int appel) -> int {
        auto *a = static_cast<Attente *>(p);
        *a->ns += a->pasMs * 1'000'000;
        if (appel == a->lacheAu)
            a->autre->executer(QStringLiteral("COMMIT;"));
        return a->lacheAu < 0 ? 0 : 1;
    };

    // 40 ms waiting for the write lock, then granted.
    autre->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    // Calls 0 to 3 add 10 ms each, 40 ms in all, and call 3 commits the other transaction so that
    // the next try succeeds.
    Attente obtenue{ns_.get(), autre.get(), 3, 10};
    sqlite3_busy_handler(c->brut(), gestionnaire, &obtenue);
    c->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    c->executer(QStringLiteral("COMMIT;"));

    // 5 s of waiting, then SQLite gives up: the caller still gets the failure.
    avancerMs(3000);
    autre->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    // No call is numbered -1, so the lock stays held: the first call adds 5000 ms and returns 0,
    // and the INSERT fails with SQLITE_BUSY.
    Attente refusee{ns_.get(), autre.get(), -1, 5000};
    sqlite3_busy_handler(c->brut(), gestionnaire, &refusee);
    try {
        c->executer(QStringLiteral("INSERT INTO t VALUES (?);"), {7});
        ADD_FAILURE() << "pas d echec";
    } catch (const ErreurSql &e) {
        EXPECT_EQ(e.codePrimaire(), SQLITE_BUSY);
    }
    autre->executer(QStringLiteral("ROLLBACK;"));

    EXPECT_EQ(journal(), (QStringList{
                             QStringLiteral("LENT ecriture 40ms : BEGIN IMMEDIATE; (fil) (attente de verrou)"),
                             QStringLiteral("LENT ecriture 5000ms : INSERT INTO t VALUES (?); (fil) (attente de verrou)"),
                         }));
    EXPECT_DOUBLE_EQ(rapports.back().ms, 5000.0);
}

TEST_F(Fil, LaConnexionEnveloppeeRendLesMemesResultatsEtLesMemesEchecs)
{
    auto c = ouvrir();
    auto insertion = c->preparer(QStringLiteral("INSERT INTO t VALUES (?);"));
    insertion.executer({1});
    insertion.executer({2});
    // x is an INTEGER PRIMARY KEY, hence the row id itself, so the last inserted id equals the
    // value 2.
    EXPECT_EQ(c->dernierIdInsere(), 2);
    EXPECT_EQ(c->changements(), 1);
    const auto lignes = c->preparer(QStringLiteral("SELECT x FROM t ORDER BY x;")).tout();
    ASSERT_EQ(lignes.size(), 2u);
    EXPECT_EQ(lignes[1][QStringLiteral("x")].entier(), 2);
    EXPECT_EQ(c->valeur(QStringLiteral("SELECT COUNT(*) FROM t;"))->entier(), 2);

    // The same failure as the bare connection, and still reported.
    try {
        insertion.executer({1});
        ADD_FAILURE() << "pas d echec";
    } catch (const ErreurSql &e) {
        EXPECT_EQ(e.codeEtendu(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_EQ(e.sql(), QStringLiteral("INSERT INTO t VALUES (?);"));
    }
    EXPECT_THROW(c->lire(QStringLiteral("SELECT * FROM absente;")), ErreurSql);
    // Three prepared runs and three reads, the failed ones included; preparing
    // is not a run.
    ASSERT_EQ(rapports.size(), 6u);
    // Indexes 0 to 3 are the two inserts, the ordered SELECT and the COUNT; the two failures
    // follow. Asking for the last id and the change count adds no report.
    EXPECT_EQ(rapports[4].libelle, QStringLiteral("INSERT INTO t VALUES (?);"));
    EXPECT_EQ(rapports[5].libelle, QStringLiteral("SELECT * FROM absente;"));
    EXPECT_TRUE(c->autocommit());
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(Fil, LaPorteFermeeSignaleUneFoisParSiteSaufSousLExceptionNommee)
{
    auto c = ouvrir();
    c->lire(QStringLiteral("SELECT 1;")); // door open: nothing
    EXPECT_FALSE(c->estFermee());
    // Closing twice writes a single line, and so do the hundred reads below, since outside a named
    // site the same text counts as the same site.
    c->fermer();
    c->fermer();
    EXPECT_TRUE(c->estFermee());
    for (int i = 0; i < 100; ++i)
        c->lire(QStringLiteral("SELECT 1;"));

    // Both inserts pass the closed door without a line. changements() speaks of the last statement
    // alone, hence 1 although two rows were added.
    const int n = c->exceptionNommee(PorteDuFil::kPoseFinaleDuCarnet, [&] {
        c->executer(QStringLiteral("INSERT INTO t VALUES (1);"));
        c->preparer(QStringLiteral("INSERT INTO t VALUES (?);")).executer({2});
        return static_cast<int>(c->changements());
    });
    EXPECT_EQ(n, 1);
    // The exception ends with its action, also when the action fails.
    EXPECT_THROW(c->exceptionNommee(PorteDuFil::kPoseFinaleDuCarnet,
                                    [&] { c->executer(QStringLiteral("INSERT INTO t VALUES (1);")); }),
                 ErreurSql);
    {
        // Inside a named site, the name and not the SQL decides what has been told. That these
        // reads are reported at all also shows that the failed exception above has ended.
        const SiteSqlEnCours site(QStringLiteral("empreinte:memos"));
        c->lire(QStringLiteral("SELECT COUNT(*) FROM t;"));
        c->lire(QStringLiteral("SELECT MAX(x) FROM t;")); // same site: already told
    }
    c->preparer(QStringLiteral("SELECT x FROM t WHERE x = ?;")).tout({1});

    EXPECT_EQ(journal(), (QStringList{
                             QStringLiteral("porte du fil fermee : plus aucune instruction SQL sur le fil d affichage "
                                            "(exceptions nommees : pose finale du carnet)"),
                             QStringLiteral("SQL SUR LE FIL : SELECT 1;"),
                             QStringLiteral("SQL SUR LE FIL : empreinte:memos - SELECT COUNT(*) FROM t;"),
                             QStringLiteral("SQL SUR LE FIL : SELECT x FROM t WHERE x = ?;"),
                         }));
    // Statements through the closed door still ran.
    EXPECT_EQ(c->valeur(QStringLiteral("SELECT COUNT(*) FROM t;"))->entier(), 2);
}

TEST_F(Fil, UneLongueInstructionEstCoupeeA90DansLesLentsEtA80ALaPorte)
{
    auto c = ouvrir();
    const QString debut = QStringLiteral("SELECT patienter(16000) /* ");
    // 27 opening characters, 170 letters and 3 closing ones make 200, well past both cuts.
    const QString sql = debut + QString(200 - debut.size() - 3, QLatin1Char('a')) + QStringLiteral("*/;");
    ASSERT_EQ(sql.size(), 200);
    c->fermer();
    c->lire(sql);
    const QStringList lignes = journal();
    ASSERT_EQ(lignes.size(), 3);
    // One read gives both lines. The door's comes before the timing one, whose duration is known
    // only after the statement has run.
    EXPECT_EQ(lignes[1], QStringLiteral("SQL SUR LE FIL : ") + sql.left(80) + QChar(0x2026));
    EXPECT_EQ(lignes[2], QStringLiteral("LENT lecture 16ms : ") + sql.left(90) + QChar(0x2026) + QStringLiteral(" (fil)"));
}

TEST(Instruction, VerbeEtCleKv)
{
    struct Cas {
        const char *sql;
        const char *verbe;
    };
    // The verb is the leading word in lower case, after any white space. "(SELECT 1)" starts with
    // a bracket and so gives an empty verb, as empty text does.
    for (const Cas k : {Cas{"  insert into t values (1)", "insert"}, Cas{"SELECT 1", "select"},
                        Cas{"begin;", "begin"}, Cas{"(SELECT 1)", ""}, Cas{"\n\tWITH x(a) AS (SELECT 1)", "with"},
                        Cas{"REPLACE INTO kv VALUES (1, 2)", "replace"}, Cas{"", ""}}) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(verbeSql(QString::fromUtf8(k.sql)), QString::fromUtf8(k.verbe));
    }
    // A key is found when the statement is on kv and the bound value is text. A number, no value
    // at all or another table gives none.
    const QString lecture = QStringLiteral("SELECT value FROM kv WHERE key = ?;");
    EXPECT_EQ(cleKvDeLInstruction(lecture, {QStringLiteral("a")}), QStringLiteral("a"));
    EXPECT_EQ(cleKvDeLInstruction(lecture, {1}), std::nullopt);
    EXPECT_EQ(cleKvDeLInstruction(lecture, {}), std::nullopt);
    EXPECT_EQ(cleKvDeLInstruction(QStringLiteral("SELECT * FROM watch WHERE item_key = ?;"), {QStringLiteral("a")}),
              std::nullopt);
}
