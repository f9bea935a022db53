#pragma once
// Offline copies of films and episodes: a queue of rows in the table
// "downloads", one media file transferred at a time into the downloads folder,
// an interrupted file resumed with a "Range" request (by itself after a
// network failure, waiting longer after each failure that got nothing), and a
// sweep of the files that no row claims.
//
// The manager of the container lives on the interface thread: its state and
// its row writes stay there (through deferred writes, the interface copy of
// the rows changed at once), while the body of a transfer goes from the HTTP
// layer straight to the file on a network thread. The sweep runs on a manager
// that a background request builds for itself on the bulk worker.
#include "core/http_client.h"
#include "core/sql.h"
#include "data/etat/entrees.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace quelso {

class TorvDb;

enum class DownloadStatus { attente, encours, termine, erreur };

QString nomDuStatut(DownloadStatus statut);
// "encours", "termine" and "erreur" read as such, any other text as `attente`.
DownloadStatus statutDepuisTexte(const QString &texte);

struct DownloadEntry {
    QString itemType;
    QString itemKey;
    QString title;
    std::optional<QString> subtitle;
    // The plain address (the stored one is sealed).
    QString url;
    QString filePath;
    DownloadStatus status = DownloadStatus::attente;
    qint64 bytesTotal = 0;
    qint64 bytesDone = 0;
    std::optional<QString> error;

    // From a database row or a row of the interface copy, by column name.
    static DownloadEntry fromRow(const Ligne &row);
    // None while the total is unknown, else done/total clamped to 0..1.
    std::optional<double> progress() const;
};

// What `enqueue` is given.
struct DemandeDeTelechargement {
    std::optional<QString> container;
    std::optional<QString> groupKey;
    QString itemKey;
    QString itemType;
    std::optional<QString> subtitle;
    QString title;
    QString url;
};

class DownloadManager : public QObject, public GestionnaireDeTelechargements {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static constexpr qint64 kPasDeProgression = 1'048'576;
    static inline const QByteArray kAgent = QByteArrayLiteral("VLC/3.0.20 LibVLC/3.0.20");

    // No I/O.
    DownloadManager(TorvDb &db, QString dossier);
    ~DownloadManager() override;

    // The file of an item: the folder joined with the key (every character
    // outside A-Z, a-z, 0-9 as "_"), ".", the container's letters and digits
    // ("mp4" when none is left).
    static QString cheminDuFichier(const QString &dossier, const QString &itemKey,
                                   const std::optional<QString> &container);

    const QString &dossier() const { return dossier_; }

    void enqueue(const DemandeDeTelechargement &demande);
    void remove(const QString &itemType, const QString &itemKey);
    void retry(const QString &itemType, const QString &itemKey);
    std::optional<DownloadEntry> of(const QString &itemType, const QString &itemKey);
    std::vector<DownloadEntry> all();
    std::optional<QString> localFile(const QString &itemType, const QString &itemKey) override;
    // For the background workers' repositories.
    static std::optional<QString> fichierLocalEnBase(Connexion &connexion, const QString &itemType,
                                                     const QString &itemKey);
    bool aUneFile();
    void sweepOrphans();
    void balayerLesOrphelins() override { sweepOrphans(); }
    void reprendre() override { pump(); }
    // Starts the transfer loop unless it runs; the running loop's completion.
    QFuture<void> pump();
    void dispose() override;

    int revision() const { return revision_; }

    // The stall limit of a transfer (under 1 byte/s for 60 s); tests shorten it.
    void poserLenteurMaximale(RequeteHttp::Lenteur lenteur) { lenteur_ = lenteur; }
    // The waits before a download cut by the network resumes by itself: the
    // n-th failure in a row without a byte gained waits the n-th (the last
    // one from then on). 5 s, 15 s, 45 s, 2 min, 5 min; tests shorten them.
    void poserAttentesDeReprise(std::vector<std::chrono::milliseconds> attentes) { attentes_ = std::move(attentes); }

signals:
    void revisionChanged();

private:
    struct Vie;

    QCoro::Task<> _boucleDeTransferts();
    std::optional<DownloadEntry> _suivante();
    QCoro::Task<bool> _transfer(DownloadEntry entree);
    // After a network failure: `retry` once the wait is over; `progres` when
    // the failed attempt had gained bytes (the waits start over).
    void _reprendrePlusTard(const DownloadEntry &e, bool progres);

    LigneSql *_ligne(const QString &itemType, const QString &itemKey);
    void _ecrire(const QString &cle, const QString &sql, Parametres parametres,
                 const std::function<void(LigneSql &)> &changement, bool remplace);
    void _setStatus(const DownloadEntry &e, DownloadStatus statut);
    void _setTotal(const DownloadEntry &e, qint64 total);
    void _setError(const DownloadEntry &e, const QString &texte);
    void _setDone(const DownloadEntry &e, qint64 recus);
    void _touch();
    bool _dansLeDossier(const QString &chemin) const;
    std::vector<LigneSql> *_copie();

    TorvDb &db_;
    QString dossier_;
    ClientHttp client_;
    std::optional<JetonAnnulation> jeton_;
    std::optional<QFuture<void>> boucle_;
    int revision_ = 0;
    bool dispose_ = false;
    RequeteHttp::Lenteur lenteur_;
    std::vector<std::chrono::milliseconds> attentes_;
    // Failures in a row without progress, by download.
    QHash<QString, int> echecsDeSuite_;
    std::shared_ptr<Vie> vie_;
};

class Conteneur;
// The program's download manager in the container `k`; nothing when `k` is
// gone or holds another kind of manager (tests give fakes).
DownloadManager *gestionnaireDeTelechargementsDe(Conteneur *k);

// Bytes as whole mebibytes, to the nearest: "12 Mo" in French, "12 MB" in English.
QString texteEnMo(qint64 octets, const QString &langue);

// What a stored failure says to a user: a cut or silent connection (which
// resumes by itself), a full disk, a refused address; the stored text itself
// (kept for the log) never shows.
QString messageDeTelechargement(const QString &erreur, const QString &langue);

// The row's status text: "En attente" / "Queued"; while running "63 % · 12 Mo /
// 19 Mo", or the received size alone while the total is missing; the size
// once done; a plain sentence for a failure (`messageDeTelechargement`).
QString texteDuStatut(const DownloadEntry &entree, const QString &langue);

} // namespace quelso
