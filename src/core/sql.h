#pragma once
// Our thin wrapper over the SQLite C API: a connection, prepared statements
// with positional parameters, rows read by column name or index with the
// storage classes (integer, real, text, blob, NULL) kept apart, and errors
// carrying SQLite's extended result code.
#include "core/erreur.h"
#include "core/ligne.h"
#include "core/valeur_sql.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quelso {

// A failure reported by SQLite.
class ErreurSql : public Erreur {
public:
    ErreurSql(int codeEtendu, const QString &message, const QString &sql = {});

    // Extended result code (e.g. 1555 for a primary-key conflict); the primary
    // code is its low byte.
    int codeEtendu() const { return code_; }
    int codePrimaire() const { return code_ & 0xff; }
    // SQLite's own text, without the code that message() appends.
    const QString &messageSqlite() const { return messageSqlite_; }
    const QString &sql() const { return sql_; }

    QString nom() const override { return QStringLiteral("sqlite ") + QString::number(code_); }
    QString type() const override { return QStringLiteral("ErreurSql"); }

private:
    int code_;
    QString messageSqlite_;
    QString sql_;
};

using Parametres = std::vector<ValeurSql>;

// Runs each whole execution of the prepared statements of a connection that
// watches them (the interface thread's connection times every one).
class SuiviDesInstructions {
public:
    // A borrowed callable, called while the caller's frame lives: cheaper per
    // statement than a std::function, which may allocate.
    class Execution {
    public:
        template <class F>
            requires(!std::same_as<std::remove_cv_t<F>, Execution>)
        explicit Execution(F &f) : objet_(&f), appel_([](void *o) { (*static_cast<F *>(o))(); })
        {
        }
        void operator()() const { appel_(objet_); }

    private:
        void *objet_;
        void (*appel_)(void *);
    };

    virtual ~SuiviDesInstructions() = default;
    // Must run `execution` exactly once and let its failure pass unchanged.
    virtual void executer(const QString &sql, const Parametres &parametres, Execution execution) = 0;
};

// One result row. The column names are shared by every row of one result.
class LigneSql final : public Ligne {
public:
    LigneSql(std::shared_ptr<const QStringList> colonnes, std::vector<ValeurSql> valeurs);

    int nombreDeColonnes() const { return static_cast<int>(valeurs_.size()); }
    const QString &nomDeColonne(int index) const { return colonnes_->at(index); }
    bool aLaColonne(const QString &nom) const { return colonnes_->contains(nom); }

    const ValeurSql &operator[](int index) const;
    const ValeurSql &operator[](const QString &nom) const { return valeur(nom); }
    // Throws when the result has no such column.
    const ValeurSql &valeur(const QString &nom) const;
    // For the row readers: a column the result lacks reads as NULL.
    ValeurSql valeur(QStringView nom) const override;
    // Changes one value in place (a copy kept by the interface); throws when
    // the result has no such column.
    void poser(const QString &nom, ValeurSql valeur);

private:
    std::shared_ptr<const QStringList> colonnes_;
    std::vector<ValeurSql> valeurs_;
};

// A prepared statement; parameters are positional and numbered from 1.
class Instruction {
public:
    Instruction(sqlite3 *base, sqlite3_stmt *stmt, QString sql);
    ~Instruction();
    Instruction(Instruction &&autre) noexcept;
    Instruction &operator=(Instruction &&autre) noexcept;
    Instruction(const Instruction &) = delete;
    Instruction &operator=(const Instruction &) = delete;

    void lier(int position, const ValeurSql &valeur);
    void lier(const Parametres &parametres);
    // Advances one row; true while a row is available.
    bool pas();
    ValeurSql colonne(int index) const;
    LigneSql ligne() const;
    // Back to the first row, keeping or clearing the bound parameters.
    void reinitialiser(bool effacerLesParametres = true);

    // Binds, runs to completion and returns every row.
    std::vector<LigneSql> tout(const Parametres &parametres = {});
    // Binds and runs to completion, ignoring rows.
    void executer(const Parametres &parametres = {});

    const QString &sql() const { return sql_; }
    // The statement itself, for readers that hash column bytes without
    // building values.
    sqlite3_stmt *brut() const { return stmt_; }

    // From now on `tout` and `executer` run through `suivi` (rows stepped one
    // by one with `pas` are not whole executions and are not followed).
    void suivrePar(std::shared_ptr<SuiviDesInstructions> suivi) { suivi_ = std::move(suivi); }

private:
    [[noreturn]] void echec(int code) const;
    std::shared_ptr<const QStringList> colonnes() const;
    std::vector<LigneSql> toutDirect(const Parametres &parametres);
    void executerDirect(const Parametres &parametres);

    sqlite3 *base_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
    QString sql_;
    mutable std::shared_ptr<const QStringList> colonnes_;
    std::shared_ptr<SuiviDesInstructions> suivi_;
};

// What the program runs SQL through. The plain connection below is one; the
// interface thread wraps it so that every statement can be observed.
class Connexion {
public:
    virtual ~Connexion() = default;

    // Runs one or several statements without parameters, ignoring rows.
    virtual void executer(const QString &sql) = 0;
    // Runs one statement with positional parameters, ignoring rows.
    virtual void executer(const QString &sql, const Parametres &parametres) = 0;
    // Runs one statement and returns every row.
    virtual std::vector<LigneSql> lire(const QString &sql, const Parametres &parametres = {}) = 0;
    virtual Instruction preparer(const QString &sql) = 0;

    // True outside any transaction.
    virtual bool autocommit() const = 0;
    virtual qint64 dernierIdInsere() const = 0;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    virtual qint64 changements() const = 0;
    // The underlying SQLite handle, for what the wrapper does not cover
    // (registering functions, hooks).
    virtual sqlite3 *brut() const = 0;

    // First column of the first row, absent when there is no row.
    std::optional<ValeurSql> valeur(const QString &sql, const Parametres &parametres = {});
};

// A connection of its own on one database file; closed with the object.
class ConnexionSqlite final : public Connexion {
public:
    // Read-write creating the file when missing, read-write on an existing
    // file only, or read-only.
    enum class Mode { LectureEcriture, Existant, Lecture };

    // Opens `chemin`.
    static std::unique_ptr<ConnexionSqlite> ouvrir(const QString &chemin, Mode mode = Mode::LectureEcriture);
    ~ConnexionSqlite() override;

    void executer(const QString &sql) override;
    void executer(const QString &sql, const Parametres &parametres) override;
    std::vector<LigneSql> lire(const QString &sql, const Parametres &parametres = {}) override;
    Instruction preparer(const QString &sql) override;
    bool autocommit() const override;
    qint64 dernierIdInsere() const override;
    qint64 changements() const override;
    sqlite3 *brut() const override { return base_; }

private:
    explicit ConnexionSqlite(sqlite3 *base) : base_(base) {}
    sqlite3 *base_;
};

// Throws the connection's current error for `code`.
[[noreturn]] void leverErreurSql(sqlite3 *base, int code, const QString &sql = {});

// Steps `s`, a statement that returns no row, with the values bound to it
// now, and resets it (its bindings stay for the next run); throws SQLite's
// error, naming `sql`.
void executerSansLigne(sqlite3 *base, sqlite3_stmt *s, const QString &sql = {});

// While set, closing the connection leaves the file's "-wal" and "-shm" in
// place instead of deleting them, so that a file found damaged while opening
// can be moved aside with its last journal.
void garderLeJournalWal(Connexion &connexion, bool garder);

// How long a statement of this connection waits for a lock another
// connection holds before it fails with "database is locked" (SQLite's own
// schedule of retries). Every wait of the program goes through here rather
// than through "PRAGMA busy_timeout": a writer kept waiting is then known to
// the long writers, which leave the lock free only when someone waits.
void poserAttenteDeVerrou(Connexion &connexion, int ms);
// The wait set by poserAttenteDeVerrou (or by the pragma), in milliseconds.
int attenteDeVerrou(Connexion &connexion);
// How many times, since the process started, a connection found the lock
// held and waited (or gave up) for it. Read from any thread.
quint64 demandesDuVerrou();
// Counts one such time (what a connection waiting through its own means
// would count).
void signalerDemandeDuVerrou();

// The columns of a table in file order, empty when the table does not exist.
QStringList colonnesDe(Connexion &connexion, const QString &table);
// Whether `sqlite_master` names an object `nom`.
bool existeDansLeSchema(Connexion &connexion, const QString &nom);

} // namespace quelso
