#pragma once
// The handle through which an execution context reaches the catalogue file
// "torv.sqlite": its own connection, prepared (pragmas, SQL functions, schema
// brought to the current version), key-value access to the `kv` table, plain
// transactions and the suspect flag. Each context (the interface thread, each
// worker) owns one handle; a handle never crosses threads. The interface
// thread's handle also queues its user-state writes (deferred writes) instead
// of running them, and folds them into what it reads.
#include "core/geste_differe.h"
#include "core/horloge.h"
#include "core/miroir_du_fil.h"
#include "core/projection_du_schema.h"
#include "core/sql.h"

#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quelso {

// Turns the raw connection into the one the handle uses (the interface thread
// wraps it to observe every statement).
using Envelopper = std::function<std::unique_ptr<Connexion>(std::unique_ptr<Connexion>)>;

// Rolls back after a failed transaction. When the rollback itself fails it is
// only logged, so that the failure that made the caller roll back is the one
// passed on. Never throws.
void annulerSansMasquer(Connexion &connexion, const QString &lieu);

// What a deferred write carries besides its key and statements.
struct OptionsDeGeste {
    std::optional<ConstatDeGeste> constat;
    std::shared_ptr<const EtatDeGeste> etat;
    std::optional<QString> kv;
    Remplacement remplacement = Remplacement::parCle;
    std::optional<QString> retireLigneKv;
    std::optional<QString> siSansEffet;
    std::optional<QString> valeurKv;
    bool visionnage = false;
};

class TorvDb {
public:
    static constexpr int kVersionSchema = 38;
    static constexpr qint64 kEcritureLenteMs = 250;

    static inline const QString kCleCategorieDuGuide = QStringLiteral("guide_derniere_categorie");
    // The source whose first rows are being written: readers leave it out
    // until its write ends whole (or until its next import does).
    static inline const QString kCleDuRemplissage = QStringLiteral("memo.remplissage");
    // The SQL of the indexes a first write dropped and has not built again,
    // one statement a line: the next open builds them.
    static inline const QString kCleDesIndexARebatir = QStringLiteral("memo.index_a_rebatir");

    // Whether an open may move a damaged file aside. Only start-up's open of
    // the interface handle may: any other runs while that handle (and maybe a
    // worker) has the file open, and moving it then would split the program
    // across two files.
    enum class Recuperation { interdite, permise };

    // Opens "<dossier>/torv.sqlite" (creating the folder and the file when
    // missing), prepared and upgraded. A file SQLite finds damaged is, when
    // `recuperation` allows it, moved aside and replaced by the backup or a
    // new file; otherwise it is flagged suspect for the next start-up and the
    // failure passes on. Throws what it cannot recover from. The upgrade
    // calls `projection` (which outlives the call) for the works projection.
    static std::unique_ptr<TorvDb> open(const QString &dossier, const Envelopper &envelopper = {},
                                        Recuperation recuperation = Recuperation::interdite,
                                        const ProjectionDuSchema &projection = projectionProvisoire());

    // "<path without extension>.sauvegarde.sqlite".
    static QString cheminSauvegarde(const QString &chemin);
    // Moves the file and its "-wal" and "-shm" companions to
    // "<path without extension>.corrompue-<local stamp>.sqlite[-wal|-shm]" and
    // returns the main file's new name; absent (and nothing moved) on failure.
    static std::optional<QString> quarantine(const QString &chemin);

    explicit TorvDb(std::unique_ptr<Connexion> connexion, std::optional<QString> chemin = std::nullopt);
    ~TorvDb();
    TorvDb(const TorvDb &) = delete;
    TorvDb &operator=(const TorvDb &) = delete;

    Connexion &connexion() { return *connexion_; }
    // Full path of the file; absent when the handle wraps a connection opened elsewhere.
    const std::optional<QString> &chemin() const { return chemin_; }
    // Time of the last backup in epoch seconds, 0 when unknown.
    qint64 sauvegardeTs() const { return sauvegardeTs_; }
    void poserSauvegardeTs(qint64 ts) { sauvegardeTs_ = ts; }
    // This run's identifier: "<pid>.<epoch microseconds at construction>".
    const QString &seance() const { return seance_; }

    // Key-value access to `kv`. Reads fold in the pending writes of the key;
    // in deferred mode writes are queued under "kv:<cle>".
    std::optional<QString> getKv(const QString &cle);
    void setKv(const QString &cle, const QString &valeur);
    void supprimerKv(const QString &cle);

    // ---- Deferred writes --------------------------------------------------
    // Switched on for the interface handle right after it opens; worker
    // handles never are.
    bool modeDiffere() const { return modeDiffere_; }
    void poserModeDiffere(bool differe) { modeDiffere_ = differe; }

    // Queues the write (false) in deferred mode when no transaction is open on
    // the connection; otherwise runs its check and its statements at once (true),
    // inside one transaction when there are several and none is open.
    bool ecrireGeste(const QString &cle, std::vector<EcritureSql> ecritures, OptionsDeGeste options = {});

    // Pending writes, oldest first.
    const std::vector<GesteDiffere> &gestesEnAttente() const { return gestesEnAttente_; }
    // A copy of them, what the journal writer and every request context take.
    std::vector<GesteDiffere> gestesAPoser() const { return gestesEnAttente_; }
    qint64 dernierNumero() const { return dernierNumero_; }
    // Started when a write enters an empty queue.
    const std::optional<Chrono> &chronoDuPremierGeste() const { return chronoDuPremierGeste_; }
    // The state of each pending write in queue order (null ones included).
    std::vector<std::shared_ptr<const EtatDeGeste>> etatsEnAttente() const;
    // The state of the newest pending write of `cle`; null when none (or when
    // that write carries none).
    std::shared_ptr<const EtatDeGeste> etatDuGeste(const QString &cle) const;

    // The guide's last category as the interface last wrote it: the newest
    // pending full write of it, else the value remembered, else absent.
    std::optional<QString> kvEcritParLeFil() const;
    void ecrireKvAuCarnet(const QString &valeur);

    // Called after each queued write and on going to the background (the
    // journal writer's wake-up).
    void poserReveil(std::function<void()> reveil) { reveil_ = std::move(reveil); }
    const std::function<void()> &reveil() const { return reveil_; }
    // Called when applied writes touched viewing data.
    void poserSurVisionnage(std::function<void()> surVisionnage) { surVisionnage_ = std::move(surVisionnage); }
    const std::function<void()> &surVisionnage() const { return surVisionnage_; }

    // On a worker handle, for one request: the interface's pending key-value
    // writes sent with it, which `getKv` folds in first.
    void poserGestesDuContexte(std::vector<GesteDiffere> gestes) { gestesDuContexte_ = std::move(gestes); }
    const std::vector<GesteDiffere> &gestesDuContexte() const { return gestesDuContexte_; }

    // ---- Applying deferred writes -------------------------------------------
    // Drops the writes numbered `numeros` from the queue (the journal writer
    // applied them); answers how many left. Logs the time since the first
    // write when the queue empties a second or more after it, and calls
    // `surVisionnage` when one of them touched viewing data.
    int gestesPoses(const std::vector<qint64> &numeros);
    // Going to the background: wakes the journal writer and hands a copy of
    // the queue to a one-shot worker with its own connection (one at a time).
    // The future finishes once the interface has taken its outcome (at once
    // when nothing was handed over).
    QFuture<void> confierLaPose();
    // True while such a hand-over runs.
    bool poseConfiee() const { return poseConfiee_; }
    // At exit: applies what is pending on this connection, waiting at most
    // `attenteMs` for the write lock, through the door's named exception when
    // the connection has one; answers how many writes were applied.
    int poserLesGestesEnAttendant(int attenteMs = kAttenteDeLaPoseFinaleMs);
    // The exit flush's wait for the write lock.
    static constexpr int kAttenteDeLaPoseFinaleMs = 2000;
    // The hand-over's wait for the write lock.
    static constexpr int kAttenteDeLaPoseConfieeMs = 5000;

    // ---- Interface mirror ---------------------------------------------------
    // Absent until loaded (the interface handle, once its door closes).
    MiroirDuFil *miroir() { return miroir_.get(); }
    const MiroirDuFil *miroir() const { return miroir_.get(); }
    // Loads the mirror from this connection. Any part that cannot be read
    // leaves the handle without a mirror (logged), so that reads go on
    // through SQL rather than from a partial copy.
    void chargerLeMiroir();
    // Loads the mirror when there is none, then closes the connection's door
    // when it has one.
    void fermerLaPorte();
    // On a worker handle: counts changes of the mirrored tables made through
    // this connection, from now on.
    void armerLeCompteDuMiroir();
    // The counts read at the last arming or push; absent until armed.
    const std::optional<QHash<QString, qint64>> &compteDuMiroir() const { return compteDuMiroir_; }
    // After a request: the parts that this connection changed since the last
    // push, read again; null when none changed or the counters are not armed.
    std::shared_ptr<const InstantaneDuMiroir> pousseeDuMiroir();

    // "BEGIN;", the action, "COMMIT;"; rolled back when either fails, the first
    // failure passed on. The caller must be outside any transaction.
    template <class F>
    decltype(auto) transaction(F &&action);

    // Flags the file for an integrity check at the next open. Never throws.
    void marquerSuspecte(const QString &pourquoi);

    // Whether `series` carries the unique (source_id, series_id) index that lets
    // an import update series in place. Never throws.
    static bool serieIdentifiantUnique(Connexion &connexion);

    // ---- Schema ladder ----------------------------------------------------
    // Brings the file to kVersionSchema in one transaction; throws when it
    // fails, the file then keeping its version. Two steps rebuild the works
    // projection through `projection`.
    static void migrate(Connexion &connexion, const ProjectionDuSchema &projection = projectionProvisoire());
    // Runs every step N with version < N <= jusqua (tests build old files with
    // a smaller `jusqua`).
    static void appliquerPaliers(Connexion &connexion, int version, int jusqua = kVersionSchema,
                                 const ProjectionDuSchema &projection = projectionProvisoire());
    // The data repairs of steps 22 and 27.
    static void normaliserCles(Connexion &connexion);
    static void fusionnerProfilsHomonymes(Connexion &connexion);
    // Upgrades "<dossier>/torv.sqlite" on a one-shot worker with its own
    // connection; the future holds the elapsed milliseconds or the failure.
    // `projection` outlives the worker.
    static QFuture<qint64> migrerHorsDuFil(const QString &dossier,
                                           const ProjectionDuSchema &projection = projectionProvisoire());
    static qint64 migrerIci(const QString &chemin, const ProjectionDuSchema &projection = projectionProvisoire());
    // The file's schema version without changing it; 0 when missing, empty or unreadable.
    static int versionDuFichier(const QString &dossier);

private:
    static std::unique_ptr<TorvDb> openAt(const QString &chemin, const Envelopper &envelopper,
                                          const ProjectionDuSchema &projection);
    static void marquerSuspecteHorsPoignee(const QString &chemin, const QString &pourquoi);
    static std::unique_ptr<TorvDb> prepare(std::unique_ptr<Connexion> connexion, const QString &chemin,
                                           const ProjectionDuSchema &projection);
    static std::unique_ptr<TorvDb> recuperer(const QString &chemin, const Envelopper &envelopper,
                                             const ErreurSql &cause, const ProjectionDuSchema &projection);
    static qint64 lireSauvegardeTs(Connexion &connexion);
    std::optional<QString> kvEnBase(const QString &cle);
    bool executerGeste(const QString &cle, const std::vector<EcritureSql> &ecritures, const OptionsDeGeste &options);
    int poserEnAttendant(int attenteMs);
    void refleterAuMiroir(const std::optional<QString> &cle, const std::optional<QString> &valeur,
                          const std::optional<QString> &retireLigne);
    QHash<QString, qint64> lireCompteDuMiroir();

    std::unique_ptr<Connexion> connexion_;
    std::optional<QString> chemin_;
    qint64 sauvegardeTs_ = 0;
    std::vector<GesteDiffere> gestesDuContexte_;
    bool modeDiffere_ = false;
    std::function<void()> reveil_;
    std::function<void()> surVisionnage_;
    std::vector<GesteDiffere> gestesEnAttente_;
    qint64 dernierNumero_ = 0;
    QString seance_;
    std::optional<Chrono> chronoDuPremierGeste_;
    QHash<QString, QString> kvDuFil_;
    bool poseConfiee_ = false;
    std::unique_ptr<MiroirDuFil> miroir_;
    std::optional<QHash<QString, qint64>> compteDuMiroir_;
    // Receives the outcomes of one-shot workers on the owner's thread; they
    // are dropped when the handle goes.
    struct SuitesDeLaPose;
    std::shared_ptr<SuitesDeLaPose> suites_;
};

// The six pragmas and the two SQL functions that every connection running
// catalogue SQL sets up, in this order.
void reglerConnexion(Connexion &connexion);

// Removes every whole line `ligne` from a line-feed-separated value; absent
// stays absent.
std::optional<QString> retirerLigneKv(const std::optional<QString> &valeur, const QString &ligne);

// "true" or "1" is true, any other text false, absent the default.
bool lireBooleenKv(const std::optional<QString> &valeur, bool parDefaut);

template <class F>
decltype(auto) TorvDb::transaction(F &&action)
{
    connexion_->executer(QStringLiteral("BEGIN;"));
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            std::forward<F>(action)();
            connexion_->executer(QStringLiteral("COMMIT;"));
        } else {
            auto resultat = std::forward<F>(action)();
            connexion_->executer(QStringLiteral("COMMIT;"));
            return resultat;
        }
    } catch (...) {
        annulerSansMasquer(*connexion_, QStringLiteral("transaction"));
        throw;
    }
}

} // namespace quelso
