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
#include <utility>

namespace quelso {

class Connexion;
class TorvDb;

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
    // The bytes of a download that takes over from another: reported at
    // once, the spacing counted again from here.
    void octetsDUneAutreListe(qint64 recus, qint64 total);
    // The bytes a finished download ended at, reported unless they were the
    // last ones reported: a body of unannounced length has no report that the
    // spacing knows to be its last.
    void derniersOctets(qint64 recus, qint64 total);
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
    std::pair<qint64, qint64> octetsRapportes_{-1, -1};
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

// The source's rows in each table, in order, and their sum. Tables are the
// catalogue's own: "categories", "live_channels", "vod", "series", "episodes".
QList<qint64> compterLignesParTable(TorvDb &db, qint64 sourceId, const QStringList &tables);
qint64 compterLignes(TorvDb &db, qint64 sourceId, const QStringList &tables);

// The shrink check before deleting catalogue rows: asks the plausibility
// guard, and calls `surConfirmation` when it accepts losing more than half.
bool effacementAutorise(TorvDb &db, qint64 avant, const QString &libelle, qint64 recus,
                        const std::function<void()> &surConfirmation, bool comprise = true);

// "import: ECHEC a l etape "<step>" - <type> : <text>", then, when a trace is
// given, its first four non-blank lines.
void journaliserEchecImport(const QString &etape, const std::exception &erreur, const QString &pile = {});

} // namespace quelso
