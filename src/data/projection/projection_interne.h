#pragma once
// Small tools shared by the works projection, its cross tables and the
// catalogue memory. Not for use outside data/projection.
#include "core/db.h"
#include "core/sql.h"
#include "data/projection/projection_oeuvres.h"

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quelso::projection_interne {

// The `kv` entries of the derived tables: the projection's state and the
// token of its sliced build, the cross tables' state and the token of their
// rebuild ("tables videes" once emptied after a failure).
inline const QString kCleEtat = QStringLiteral("oeuvres.etat");
inline const QString kCleChantier = QStringLiteral("oeuvres.chantier");
inline const QString kCleClasses = QStringLiteral("oeuvres.classes");
inline const QString kCleChantierClasses = QStringLiteral("oeuvres.classes.chantier");

// The value of a `kv` entry on this connection; absent without a row.
std::optional<QString> lireKv(Connexion &connexion, const QString &cle);
// INSERT OR REPLACE of one `kv` entry.
void poserKv(Connexion &connexion, const QString &cle, const QString &valeur);

// A decimal integer text; absent for anything else.
std::optional<qint64> entierDe(const QString &texte);

// SHA-1 of the UTF-8 bytes, lower-case hexadecimal.
QString sha1Hex(const QString &texte);

// Names pasted into SQL text (aliases, tables, optionally "schema.table") must
// be plain identifiers: a stray quote or blank would change the statement.
// Throws ErreurEtat otherwise.
const QString &exigerNomSql(const QString &nom);

// Checks that `table` holds one row per visible work of the kind (both sides
// limited to the group keys of `cles`, a parenthesised sub-query, when given);
// otherwise throws ProjectionIncomplete "<debut> : <rows> oeuvres pour <keys>
// clefs visibles" (followed by " parmi les clefs touchees" with `cles`).
// Returns the row count.
qint64 exigerUneLigneParOeuvre(Connexion &connexion, Genre genre, const QString &table, const QString &visibilite,
                               const QString &debut, const QString &cles = {});

// Runs `travail` in a "BEGIN IMMEDIATE" transaction of its own when the
// connection is in autocommit mode, otherwise inside the caller's transaction
// (commit and rollback then stay the caller's). What it opened is rolled back
// on failure (logged under `lieu` should the rollback itself fail) and the
// failure passed on.
template <class F>
decltype(auto) dansUneTransaction(Connexion &connexion, const QString &lieu, F &&travail)
{
    const bool ouverte = connexion.autocommit();
    if (ouverte)
        connexion.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            std::forward<F>(travail)();
            if (ouverte)
                connexion.executer(QStringLiteral("COMMIT;"));
        } else {
            auto resultat = std::forward<F>(travail)();
            if (ouverte)
                connexion.executer(QStringLiteral("COMMIT;"));
            return resultat;
        }
    } catch (...) {
        if (ouverte)
            annulerSansMasquer(connexion, lieu);
        throw;
    }
}

// --- Rebuilds in slices -----------------------------------------------------
// A rebuild groups the catalogue into work tables of the connection's
// temporary schema while holding only a read transaction, then copies them
// into the real tables in short write transactions.

// Work rows moved by one write transaction at most.
inline constexpr qint64 kLignesParTranche = 2000;

// "<genre>|<microseconds since the Unix epoch>-<random integer below 2^30>":
// distinct between builds running at the same time.
QString nouveauJeton(const QString &genre);

// Creates `travail` ("temp.<name>") afresh with the column list `colonnes`.
void creerTableDeTravail(Connexion &connexion, const QString &travail, const QString &colonnes);
// Drops the work tables if they exist; each failure is logged as
// "<lieu>: table de travail <genre> NON JETEE (<error>)", and the next one is
// still dropped. Never throws.
void jeterTablesDeTravail(Connexion &connexion, const QString &lieu, const std::function<QString(Genre)> &travail);

// The highest rowid of a work table, 0 when empty.
qint64 plusGrandRowid(Connexion &connexion, const QString &travail);
// The starts of the copy slices of a work table whose highest rowid is
// `maxRowid`: 0, 2000, 4000... while below it.
QList<qint64> debutsDesTranches(qint64 maxRowid);
// Copies the work rows of rowid in (debut, debut + 2000], in rowid order, into
// `table`; `colonnes` names the same columns on both sides. With `remplacer`,
// a row whose key is already there takes its place; without, it fails the
// statement (the caller rolls its transaction back).
void copierTranche(Connexion &connexion, const QString &table, const QString &travail, const QString &colonnes,
                   qint64 debut, bool remplacer = false);
// The same for the work rows of rowid in (debut, fin].
void copierLignes(Connexion &connexion, const QString &table, const QString &travail, const QString &colonnes,
                  qint64 debut, qint64 fin, bool remplacer = false);

// Hundreds of short transactions would each end with a checkpoint of the
// write-ahead log (the connection's automatic one, past 1000 pages), and its
// two disk syncs, inside COMMIT: that doubled the wall time of a rebuild and
// counted in its holds although the lock is already free then. While this
// lives, its connection checkpoints only once the log holds `kPagesParPoint`
// pages, when `apresCommit` is called after a commit, outside the measured
// hold; the automatic checkpoint is put back (and a last one made) when it goes.
// One made inside another on the same connection (the import keeps one for
// its whole run) leaves both to the outer one, which makes the last checkpoint
// once the import has said it ended.
class PointsDeControleDiffere {
public:
    static constexpr int kPagesParPoint = 16384;

    explicit PointsDeControleDiffere(Connexion &connexion);
    ~PointsDeControleDiffere();
    PointsDeControleDiffere(const PointsDeControleDiffere &) = delete;
    PointsDeControleDiffere &operator=(const PointsDeControleDiffere &) = delete;

    void apresCommit();
    // The last checkpoint now, if this is the outermost one and no
    // transaction is open; how long it took.
    qint64 dernierPoint();

private:
    Connexion &connexion_;
    int pointAutomatique_ = 0;
    int pagesDuJournal_ = 0;
    bool dernierFait_ = false;
};

// Runs each slice of a rebuild in its own "BEGIN IMMEDIATE" transaction and
// keeps the figures the caller logs: committed transactions and the longest
// hold of the lock. A slice that fails is rolled back (its hold not counted)
// and its failure passed on. Checkpoints wait outside the holds.
class EcrivainParTranches {
public:
    EcrivainParTranches(Connexion &connexion, QString lieu);
    EcrivainParTranches(const EcrivainParTranches &) = delete;
    EcrivainParTranches &operator=(const EcrivainParTranches &) = delete;

    void ecrire(const std::function<void()> &tranche);

    int transactions() const { return transactions_; }
    qint64 tenueMaxMs() const { return tenueMaxMs_; }
    // The hold of the last slice committed.
    qint64 derniereTenueMs() const { return derniereTenueMs_; }

private:
    Connexion &connexion_;
    QString lieu_;
    PointsDeControleDiffere points_;
    int transactions_ = 0;
    qint64 tenueMaxMs_ = 0;
    qint64 derniereTenueMs_ = 0;
};

// After a failure: rolls back a transaction still open on the connection.
void annulerSiOuverte(Connexion &connexion, const QString &lieu);

} // namespace quelso::projection_interne
