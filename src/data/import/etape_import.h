#pragma once
// The worker side of one import: the tracker that every step updates (step
// text for the log, the shrink confirmation, stage and byte reports sent to the
// interface), the stop as the worker sees it, and the small database functions
// that the Xtream and M3U imports share.
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/http_client.h"
#include "core/valeur_sql.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace quelso {

class Connexion;
class TorvDb;
class TrousDuVerrou;

// The user agent that providers see when the source names none.
inline const QString kAgentUtilisateurParDefaut = QStringLiteral("VLC/3.0.20 LibVLC/3.0.20");

// An import refused before anything was deleted; the message is for the user.
class RefusDImport : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("RefusDImport"); }
};

// The failure of an import stopped at the user's request.
class ImportAnnule : public Erreur {
public:
    ImportAnnule() : Erreur(QStringLiteral("Import annule a la demande")) {}
    QString type() const override { return QStringLiteral("ImportAnnule"); }
};

// How the interface stops a running import. "stop" raises a flag that the
// next stage report reads; killing also cancels the transfer under way, so
// that a worker blocked on a silent server unwinds at once. Neither ever
// interrupts a write: a thread is never ended from outside. Only the exit
// interrupts one: the worker's own connection then abandons its statement
// (see `lierLesEcrituresAuControle`) and its transaction rolls back.
class ControleDImport {
public:
    void arreter() { arret_.store(true); }
    bool arretDemande() const { return arret_.load(); }
    void tuer();
    bool tue() const { return tue_.load(); }
    void interrompre();
    bool interrompu() const { return interrompu_.load(); }
    const JetonAnnulation &jeton() const { return jeton_; }

private:
    std::atomic<bool> arret_{false};
    std::atomic<bool> tue_{false};
    std::atomic<bool> interrompu_{false};
    JetonAnnulation jeton_;
};

// One message from the worker to the interface.
struct MessageImport {
    enum class Genre { pilotage, stage, octets, done, annule, error };

    Genre genre = Genre::done;
    QString code;                       // stage
    qint64 nombre = 0;                  // stage
    qint64 recus = 0;                   // octets
    std::optional<qint64> total;        // octets
    std::optional<QString> texte;       // error
    std::shared_ptr<ControleDImport> controle; // pilotage

    static MessageImport pilotage(std::shared_ptr<ControleDImport> controle);
    static MessageImport stage(QString code, qint64 nombre);
    static MessageImport octets(qint64 recus, std::optional<qint64> total);
    static MessageImport fini();
    static MessageImport annule();
    static MessageImport erreur(std::optional<QString> texte);
};

using EnvoiDImport = std::function<void(MessageImport)>;

// The stage callback handed to an import's body: a stage code and its count.
using RapportDEtape = std::function<void(const QString &code, qint64 nombre)>;

// The pace of a download's byte reports: at most one per 150 ms, and always
// the one that completes a body of known length.
class CadenceDesOctets {
public:
    static constexpr qint64 kEcartMs = 150;
    // Whether this report goes out (the watch then restarts).
    bool laisserPasser(qint64 recus, qint64 total);

private:
    Chrono depuis_;
};

class Etape {
public:
    // Byte reports are spaced by at least this much, except the last one.
    static constexpr qint64 kEcartOctetsMs = CadenceDesOctets::kEcartMs;

    // Without a sender nothing is reported; without a control nothing stops.
    explicit Etape(EnvoiDImport envoi = {}, std::shared_ptr<ControleDImport> controle = {});

    // The step under way, named in log lines.
    const QString &texte() const { return texte_; }
    void poserTexte(const QString &texte) { texte_ = texte; }

    // Set when the shrink check accepted losing more than half of a table.
    bool retrecissementConfirme() const { return retrecissementConfirme_; }
    void confirmerRetrecissement() { retrecissementConfirme_ = true; }

    // The stage callback: throws `ImportAnnule` when a stop was asked, else
    // reports the stage.
    void rapporter(const QString &code, qint64 nombre);
    RapportDEtape rapport();
    // Byte progress of the download under way (the HTTP client's callback).
    void octets(qint64 recus, qint64 total);
    std::function<void(qint64, qint64)> surOctets();
    // The comfort pass under way; never checks the stop.
    void confort(int numero);

    // Cancelled when the interface kills the import: given to every request.
    std::optional<JetonAnnulation> jeton() const;
    bool arretDemande() const { return controle_ && controle_->arretDemande(); }

private:
    void envoyer(MessageImport message);

    QString texte_ = QStringLiteral("ouverture de la base");
    bool retrecissementConfirme_ = false;
    EnvoiDImport envoi_;
    std::shared_ptr<ControleDImport> controle_;
    CadenceDesOctets cadenceOctets_;
};

// What must never reach a log line or an error text of a source's import or
// guide, whatever its kind: its user name and password, and the credentials
// its playlist and guide addresses carry in their query.
struct Source;
QStringList secretsDeLaSource(const Source &source);

// The own connection of an import or guide worker on the catalogue file, set
// up as every catalogue connection: the file must exist (a worker never
// creates an empty catalogue), busy time-out 5000 ms, WAL, synchronous
// NORMAL, foreign keys, and the SQL functions `torv_fold` and `torv_saga`.
std::unique_ptr<TorvDb> ouvrirBaseDeTravail(const QString &cheminBase);

// The worker's statements on `db` are abandoned once `controle` is
// interrupted (SQLite looks every few thousand steps); `controle` outlives `db`.
void lierLesEcrituresAuControle(TorvDb &db, const ControleDImport &controle);

// Gives the import connection a page cache of 32 MiB: the catalogue writes
// walk a dozen indexes of tables that may hold 200,000 rows, and with
// SQLite's default 2 MiB every insert would reread index pages from the file.
void agrandirCacheDEcriture(TorvDb &db);
// Gives it a page cache of 4 MiB, for a bulk fill of tables whose indexes
// are built afterwards.
void reduireCacheDeRemplissage(TorvDb &db);

// Opens an immediate transaction: the write lock is taken at once.
void ouvrirEcritureImport(TorvDb &db);
// Rolls back; a rollback that fails is only logged ("import: annulation sans effet").
void annulerImportSansMasquer(TorvDb &db);

// The source's rows in each table, in order, and their sum. Tables are the
// catalogue's own: "categories", "live_channels", "vod", "series", "episodes".
QList<qint64> compterLignesParTable(TorvDb &db, qint64 sourceId, const QStringList &tables);
qint64 compterLignes(TorvDb &db, qint64 sourceId, const QStringList &tables);

// The shrink check before deleting catalogue rows: asks the plausibility
// guard, and calls `surConfirmation` when it accepts losing more than half.
bool effacementAutorise(TorvDb &db, qint64 avant, const QString &libelle, qint64 recus,
                        const std::function<void()> &surConfirmation, bool comprise = true);

// Turns the works projection off, then deletes the source's rows of the
// chosen tables (episodes go with their series).
void clearCatalog(TorvDb &db, qint64 sourceId, bool effacerChaines = false, bool effacerFilms = false,
                  bool effacerSeries = true);

// The secondary indexes of `tables` that are empty inside the open
// transaction, dropped so that a bulk fill writes only the tables; their SQL
// goes back to `reposerIndex` once the rows are in. Unique indexes stay (they
// check the rows as they come); a table that holds rows keeps its indexes. A
// rollback puts the dropped indexes back by itself.
struct IndexRetires {
    QStringList sql;
    bool toutesVides = true; // every table given was empty
};
IndexRetires retirerIndexAvantRemplissage(Connexion &c, const QStringList &tables);
// Builds again, from their own SQL, the indexes dropped by
// `retirerIndexAvantRemplissage`: the schema ends as it was.
void reposerIndex(Connexion &c, const IndexRetires &index);

// One immediate transaction of a long writer, timed (`surTenue` gets its
// hold), followed by the breather's pause when one is owed. Rolled back when
// `ecrire` throws.
void etapeDEcriture(Connexion &c, TrousDuVerrou &trous, const std::function<void(qint64)> &surTenue,
                    const std::function<void()> &ecrire);

// The first write of a source that has no rows yet. Made inside the open
// transaction, before the source's first row: it marks the source as being
// written (readers leave it out, `TorvDb::kCleDuRemplissage`) and drops the
// secondary indexes of those of `tables` that are empty, their SQL kept in
// the same transaction (`TorvDb::kCleDesIndexARebatir`) for the next open
// should the program die before `finir`. The rows then go in by short
// transactions: no reader meets half of the source, and no index is kept up
// row by row.
class RemplissageNeuf {
public:
    RemplissageNeuf(Connexion &c, qint64 sourceId, const QStringList &tables);

    // Outside any transaction, once every row of the source is in: builds
    // the dropped indexes, one transaction each with the breather's pause
    // owed between them, and lifts the mark with the last one.
    void finir(Connexion &c, TrousDuVerrou &trous);
    // After a failure, outside any transaction: the indexes are built again
    // at once; the mark stays, so that what was written of the source stays
    // out of sight until an import of it ends whole.
    void abandonner(Connexion &c) noexcept;

    int indexRetires() const { return int(index_.sql.size()); }
    // Every table given was empty.
    bool toutesVides() const { return index_.toutesVides; }

private:
    qint64 sourceId_;
    IndexRetires index_;
    bool fini_ = false;
};

// Whether the source has no row in any catalogue table.
bool sourceSansLignes(Connexion &c, qint64 sourceId);
// Lifts the mark of a source's first write, when it names that source.
void leverLeRemplissage(Connexion &c, qint64 sourceId);

// The table has every one of `colonnes`.
bool aLesColonnes(Connexion &c, const QString &table, std::initializer_list<const char16_t *> colonnes);

// The search and saga columns of a film or series as the search pass works
// them out ("torv_fold(clean_name) || ' ' || torv_fold(name)",
// "torv_saga(clean_name)"): written with the rows, they leave that pass
// nothing to rewrite.
QString plieDeTitre(const QString &propre, const QString &nom);
ValeurSql sagaDeTitre(const QString &propre);

// In "vod" or "series", gives the source's rows without a novelty date their
// added date. Returns the rows dated; a failure is logged and swallowed (-1).
qint64 poserNouveauteBrute(TorvDb &db, const QString &table, qint64 sourceId);

// "import: ECHEC a l etape "<step>" - <type> : <text>", then, when a trace is
// given, its first four non-blank lines.
void journaliserEchecImport(const QString &etape, const std::exception &erreur, const QString &pile = {});

} // namespace quelso
