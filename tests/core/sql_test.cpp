// labels: db
// Our SQLite wrapper and the two SQL functions, on real files.
#include "core/regles_sql.h"
#include "core/sql.h"
#include "support/dossier_temporaire.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// GoogleTest builds a new fixture object and runs SetUp for each test, so every test works on a
// connection of its own. The connection is a member, so it is destroyed before the base class
// destructor runs.
class Sql : public DossierTemporaire {
protected:
    void SetUp() override { c = ConnexionSqlite::ouvrir(chemin(QStringLiteral("essai.sqlite"))); }
    std::unique_ptr<ConnexionSqlite> c;
};

QString plieEnMajuscules(const QString &t) { return QStringLiteral("<") + t.toUpper() + QStringLiteral(">"); }
std::optional<QString> sagaDesDeuxPremiers(const QString &t)
{
    // No key is a valid answer, and it reaches SQL as NULL: 'A' gives NULL while 'Alien' gives
    // 'Al'.
    if (t.size() < 2)
        return std::nullopt;
    return t.left(2);
}
// Throws from inside a SQL function call, to see how the exception comes back out to the caller.
QString pliageQuiEchoue(const QString &) { throw Erreur(QStringLiteral("regle en panne")); }

// Puts the stand-ins back after a test that injects rules.
struct ReglesInjectees {
    // The rules are set without naming a connection, so they outlive a test unless taken back.
    // Keep the object in a named variable: a temporary would be destroyed at the end of its
    // statement and the rules with it.
    ReglesInjectees(RegleDePliage p, RegleDeSaga s) { poserReglesSql(p, s); }
    ~ReglesInjectees() { poserReglesSql(nullptr, nullptr); }
};

} // namespace

TEST_F(Sql, LesClassesDeStockageRestentDistinctesParNomEtParIndex)
{
    // Columns without a declared type have no converting affinity, so SQLite stores each value in
    // the class it was bound with. An INTEGER column would turn the text '12' into the number 12.
    c->executer(QStringLiteral("CREATE TABLE t(a, b, c, d, e);"));
    // One value for each storage class, with 12 and "12" differing only by class. The blob needs
    // its explicit length of 2, because it begins with a zero byte that would otherwise end it.
    c->executer(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?);"),
                {12, QStringLiteral("12"), 12.5, nullptr, QByteArray("\x00\x01", 2)});
    const auto lignes = c->lire(QStringLiteral("SELECT a, b, c, d, e AS blob FROM t;"));
    ASSERT_EQ(lignes.size(), 1u);
    const auto &l = lignes.front();
    EXPECT_EQ(l[0].type(), ValeurSql::Type::Entier);
    EXPECT_EQ(l[QStringLiteral("a")].entier(), 12);
    EXPECT_EQ(l[QStringLiteral("b")].type(), ValeurSql::Type::Texte);
    EXPECT_EQ(l[1].texte(), QStringLiteral("12"));
    EXPECT_EQ(l[QStringLiteral("c")].reel(), 12.5);
    EXPECT_TRUE(l[QStringLiteral("d")].estNul());
    EXPECT_EQ(l[QStringLiteral("blob")].blob(), QByteArray("\x00\x01", 2));
    // A strict reader refuses another class than the stored one.
    EXPECT_THROW(l[QStringLiteral("b")].entier(), Erreur);
    EXPECT_THROW(l[QStringLiteral("a")].texte(), Erreur);
    EXPECT_THROW(l[QStringLiteral("d")].entier(), Erreur);
    // This reader accepts NULL and returns nullopt, where entier() throws.
    EXPECT_EQ(l[QStringLiteral("d")].entierOuRien(), std::nullopt);
    EXPECT_THROW(l[QStringLiteral("absente")], Erreur);
    // Valid indexes run from 0 to 4, so 5 is the first one past the end.
    EXPECT_THROW(l[5], Erreur);
    EXPECT_EQ(l.nomDeColonne(4), QStringLiteral("blob"));
    // Absent optionals bind NULL, present ones their value; texts keep every character.
    c->executer(QStringLiteral("INSERT INTO t(a, b) VALUES (?, ?);"),
                {std::optional<qint64>(), std::optional<QString>(QStringLiteral("Éà ✓ 😀"))});
    // The table has no key of its own, so the row is found again through SQLite's implicit rowid.
    const auto derniere = c->lire(QStringLiteral("SELECT a, b FROM t WHERE rowid = ?;"), {c->dernierIdInsere()});
    EXPECT_TRUE(derniere.front()[0].estNul());
    EXPECT_EQ(derniere.front()[1].texte(), QStringLiteral("Éà ✓ 😀"));
}

TEST_F(Sql, LesEchecsPortentLeCodeEtenduDeSQLite)
{
    c->executer(QStringLiteral("CREATE TABLE t(k TEXT PRIMARY KEY, v TEXT NOT NULL);"
                               "INSERT INTO t VALUES ('a', '1');"));
    struct Cas {
        const char *sql;
        int code;
    };
    // An extended code holds the primary code in its low byte: 1555 is 6 * 256 + 19 and 1299 is 5
    // * 256 + 19, so both reduce to 19, a constraint failure. Code 1 is already primary.
    for (const Cas cas : {Cas{"INSERT INTO t VALUES ('a', '2');", 1555 /* primary key */},
                          Cas{"INSERT INTO t VALUES ('b', NULL);", 1299 /* not null */},
                          Cas{"SELECT * FROM absente;", 1}, Cas{"CREATE TABLE t(x);", 1}}) {
        SCOPED_TRACE(cas.sql);
        try {
            c->executer(QString::fromUtf8(cas.sql));
            // Reached only if nothing was thrown; it records the failure and lets the loop go on
            // to the next case.
            ADD_FAILURE() << "aucun echec";
        } catch (const ErreurSql &e) {
            EXPECT_EQ(e.codeEtendu(), cas.code);
            EXPECT_EQ(e.codePrimaire(), cas.code & 0xff);
            EXPECT_EQ(e.type(), QStringLiteral("ErreurSql"));
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("(code ") + QString::number(cas.code) + QLatin1Char(')')))
                << e.message().toStdString();
        }
    }
    // A wrong number of parameters is refused before anything runs.
    EXPECT_THROW(c->executer(QStringLiteral("INSERT INTO t VALUES (?, ?);"), {QStringLiteral("z")}), ErreurSql);
    // Only the row ('a', '1') from the setup remains, so none of the failed statements left
    // anything behind.
    EXPECT_EQ(c->valeur(QStringLiteral("SELECT COUNT(*) FROM t;"))->entier(), 1);
}

TEST_F(Sql, UneInstructionPrepareeSeReutiliseEtUnEchecLaLaisseUtilisable)
{
    c->executer(QStringLiteral("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT);"));
    auto insertion = c->preparer(QStringLiteral("INSERT INTO t(k, v) VALUES (?, ?);"));
    insertion.executer({1, QStringLiteral("un")});
    // Key 1 is taken. The next insert through the same statement shows that the failure did not
    // leave it stuck.
    EXPECT_THROW(insertion.executer({1, QStringLiteral("encore")}), ErreurSql);
    insertion.executer({2, QStringLiteral("deux")});
    auto lecture = c->preparer(QStringLiteral("SELECT v FROM t WHERE k >= ? ORDER BY k;"));
    EXPECT_EQ(lecture.tout({1}).size(), 2u);
    const auto une = lecture.tout({2});
    ASSERT_EQ(une.size(), 1u);
    EXPECT_EQ(une.front()[QStringLiteral("v")].texte(), QStringLiteral("deux"));
    // Counts the last insert, which added one row; the SELECTs in between do not alter SQLite's
    // count.
    EXPECT_EQ(c->changements(), 1);
    EXPECT_TRUE(c->autocommit());
    c->executer(QStringLiteral("BEGIN;"));
    EXPECT_FALSE(c->autocommit());
    c->executer(QStringLiteral("ROLLBACK;"));
}

TEST_F(Sql, LesSchemasSeLisentParTableEtParNom)
{
    c->executer(QStringLiteral("CREATE TABLE t(b, a, c); CREATE INDEX ix ON t(a);"));
    // The columns are declared out of alphabetical order, so this also checks that declaration
    // order is kept.
    EXPECT_EQ(colonnesDe(*c, QStringLiteral("t")),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(colonnesDe(*c, QStringLiteral("absente")).isEmpty());
    EXPECT_TRUE(existeDansLeSchema(*c, QStringLiteral("ix")));
    EXPECT_FALSE(existeDansLeSchema(*c, QStringLiteral("iy")));
}

TEST_F(Sql, OuvrirUnFichierAbsentSansLeCreerEchoue)
{
    EXPECT_THROW(ConnexionSqlite::ouvrir(chemin(QStringLiteral("absent.sqlite")), ConnexionSqlite::Mode::Existant),
                 ErreurSql);
    // The failed opening must not leave an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(chemin(QStringLiteral("absent.sqlite"))));
}

TEST_F(Sql, LesFonctionsSqlAppliquentLesReglesPoseesEtLaissentPasserLeReste)
{
    // The functions are registered before the rules are set, yet the rules apply, so they are
    // looked up when a function is called.
    enregistrerFonctionsSql(*c);
    const ReglesInjectees regles(&plieEnMajuscules, &sagaDesDeuxPremiers);
    // Folding returns NULL and numbers unchanged, class included, while the saga function gives
    // NULL for anything but text. The row is copied because the result list dies with this
    // statement.
    const auto l = c->lire(QStringLiteral("SELECT torv_fold('abc'), torv_fold(NULL), torv_fold(12), torv_fold(1.5), "
                                          "torv_saga('Alien'), torv_saga('A'), torv_saga(NULL), torv_saga(7);"))
                       .front();
    EXPECT_EQ(l[0].texte(), QStringLiteral("<ABC>"));
    EXPECT_TRUE(l[1].estNul());
    EXPECT_EQ(l[2].entier(), 12);
    EXPECT_EQ(l[3].reel(), 1.5);
    EXPECT_EQ(l[4].texte(), QStringLiteral("Al"));
    EXPECT_TRUE(l[5].estNul());
    EXPECT_TRUE(l[6].estNul());
    EXPECT_TRUE(l[7].estNul());
}

TEST_F(Sql, LesFonctionsSqlSontDeterministesEtDirectesSeulement)
{
    enregistrerFonctionsSql(*c);
    const ReglesInjectees regles(&plieEnMajuscules, &sagaDesDeuxPremiers);
    constexpr qint64 kDeterministe = 0x800, kDirecte = 0x80000;
    for (const char *nom : {"torv_fold", "torv_saga"}) {
        SCOPED_TRACE(nom);
        const auto drapeaux =
            c->valeur(QStringLiteral("SELECT flags FROM pragma_function_list WHERE name = ?;"), {nom});
        ASSERT_TRUE(drapeaux.has_value());
        EXPECT_TRUE(drapeaux->entier() & kDeterministe);
        EXPECT_TRUE(drapeaux->entier() & kDirecte);
    }
    // Creating the trigger and the view succeeds; SQLite refuses the direct-only functions when a
    // statement makes either of them run.
    c->executer(QStringLiteral("CREATE TABLE t(nom TEXT, pli TEXT);"
                               "CREATE TRIGGER plier AFTER INSERT ON t BEGIN "
                               "UPDATE t SET pli = torv_fold(new.nom) WHERE rowid = new.rowid; END;"
                               "CREATE VIEW v AS SELECT torv_saga(nom) AS s FROM t;"));
    EXPECT_THROW(c->executer(QStringLiteral("INSERT INTO t(nom) VALUES ('x');")), ErreurSql);
    EXPECT_THROW(c->lire(QStringLiteral("SELECT s FROM v;")), ErreurSql);
    // Called directly they work.
    EXPECT_EQ(c->valeur(QStringLiteral("SELECT torv_fold('x');"))->texte(), QStringLiteral("<X>"));
}

TEST_F(Sql, UneRegleQuiEchoueFaitEchouerLInstruction)
{
    enregistrerFonctionsSql(*c);
    const ReglesInjectees regles(&pliageQuiEchoue, nullptr);
    try {
        // The rule's Erreur arrives as an ErreurSql that still carries the original text.
        c->lire(QStringLiteral("SELECT torv_fold('x');"));
        ADD_FAILURE() << "aucun echec";
    } catch (const ErreurSql &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("regle en panne")));
    }
    // The saga stand-in is back (null pointer) and gives no key.
    EXPECT_TRUE(c->valeur(QStringLiteral("SELECT torv_saga('Alien 2');"))->estNul());
}

TEST(ReglesProvisoires, LePliageProvisoireOteCasseEtAccents)
{
    // Case and accents go, but spaces and the apostrophe stay.
    EXPECT_EQ(pliageProvisoire(QStringLiteral("Léa À L'ÉTÉ")), QStringLiteral("lea a l'ete"));
    EXPECT_EQ(pliageProvisoire(QStringLiteral("Éà")), QStringLiteral("ea"));
    EXPECT_EQ(sagaProvisoire(QStringLiteral("Alien")), std::nullopt);
}
