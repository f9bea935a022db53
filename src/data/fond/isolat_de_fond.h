#pragma once
// The long-lived background workers ("torv-fond" for bulk work, "torv-geste"
// for work a gesture waits on). Each is a thread of its own that owns its own
// connection to the catalogue file, its own repository and metadata client,
// its log writer and naming state; it shares nothing with the interface but
// the requests and answers moved across. The interface side queues, chooses
// and completes on the interface thread; the worker runs one request at a time
// in arrival order of what it is sent.
//
// A worker that dies (a request ended it) is started afresh for the next
// request; after its third death in this run the executor gives up and every
// request answers nothing.
#include "core/erreur.h"
#include "core/port_du_fil.h"
#include "data/fond/executeur_de_fond.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace quelso {

class TorvDb;
struct InstantaneDuMiroir;

// Thrown by a request to end its worker on the spot, when what the worker
// holds can no longer be trusted. The executor counts it as a death and gives
// the next request a fresh worker. Running out of memory ends a worker the
// same way.
class FinDeLIsolat : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("FinDeLIsolat"); }
};

namespace detail {
struct MessageDIsolat;
struct Incarnation;
} // namespace detail

// A long-lived worker with nothing to do for this long gives back its
// connection's page cache and has the allocator return what is then free: a
// large catalogue fills each worker's cache (up to its size) with pages the
// next request rarely reads again, and the system keeps the file cached for
// all of them anyway.
inline constexpr std::chrono::milliseconds kReposDuFil{2000};

// What such a worker does once it has gone idle, all on its own thread: the
// cache given back; when it held at least a mebibyte, a log line and the
// allocator's trim.
void rendreAuRepos(TorvDb &db, const QString &nomDuFil);

class IsolatDeFond final : public ExecuteurDeFond {
public:
    // Deaths after which the executor gives up for the rest of the run.
    static constexpr int kMortsAvantAbandon = 3;
    // How long destroying the executor waits for its worker to end.
    static constexpr std::chrono::milliseconds kAttenteALaDestruction{2000};

    // `db`, the interface handle, receives the mirror snapshots (may be null).
    // No worker starts before the first request. Made on the interface thread.
    IsolatDeFond(QString dossier, TorvDb *db, QString nom = QStringLiteral("torv-fond"));
    ~IsolatDeFond() override;
    IsolatDeFond(const IsolatDeFond &) = delete;
    IsolatDeFond &operator=(const IsolatDeFond &) = delete;

    void fermer() override;
    bool ferme() const override { return ferme_; }

    // Interface thread only, as everything but `enVolPourJournal`.
    const QString &nom() const { return nom_; }
    int morts() const { return morts_; }
    bool abandonne() const { return abandonne_; }
    // Whether a worker thread of this executor is running.
    bool filEnMarche() const;

    // "<nom>(<queue key> <ms>ms, <n> en attente)" while a request is in
    // flight, the pending part only when some are; nothing otherwise. Safe
    // from any thread (the start-up watchdog reads it).
    std::optional<QString> enVolPourJournal() const override;

    // Blocks the caller until no worker thread of this executor runs, at most
    // `delai`; true when none runs.
    bool attendreLaFinDuFil(std::chrono::milliseconds delai) const;

    // Worker threads of every executor alive in the process.
    static int filsVivants();

private:
    struct ResumeDuVol {
        std::optional<QString> file;
        qint64 debutNs = 0;
        qsizetype enAttente = 0;
    };

    void accepter(std::unique_ptr<detail::Attente> attente) override;
    void servirSiLibre();
    void envoyer();
    void ouvrir();
    void recevoir(detail::MessageDIsolat message);
    void surReponse(detail::MessageDIsolat &message);
    void surMort(quint64 numero);
    void echecDeLaDemande(std::unique_ptr<detail::Attente> attente, const QString &type, const QString &texte);
    void majResume();

    const QString dossier_;
    const QString nom_;
    TorvDb *const db_;
    std::unique_ptr<PortDuFil<detail::MessageDIsolat>> port_;
    std::unique_ptr<detail::Incarnation> incarnation_;
    quint64 dernierNumero_ = 0;
    bool ferme_ = false;
    int morts_ = 0;
    bool abandonne_ = false;
    std::unique_ptr<detail::Attente> enVol_;
    // What was handed to the worker for `enVol_`, compared with replies only.
    const detail::TravailDeFond *travailEnVol_ = nullptr;
    quint64 incarnationDuVol_ = 0;
    detail::FileDeDemandes demandes_;

    mutable std::mutex verrouResume_;
    ResumeDuVol resume_;
};

} // namespace quelso
