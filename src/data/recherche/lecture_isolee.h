#pragma once
// The search worker "torv-lecture": search-as-you-type must not wait behind
// the bulk work of "torv-fond" or the gestures of "torv-geste", so the search
// runs on a long-lived thread of its own, with its own connection and
// repository, opened at its first query and kept for its life.
//
// The newest query always wins: at most one query is in flight and at most
// one waits; a waiting query is replaced by a newer one (the replaced one
// answers nothing at once), and an answer that arrives after a newer query
// was asked is thrown away (nothing). Only the query's values go into the
// worker and only the answer comes back.
//
// Everything but `enVolPourJournal` runs on the interface thread and takes no
// lock; answers arrive there through the thread's event loop.
#include "core/port_du_fil.h"
#include "data/recherche/recherche.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quelso {

namespace detail {
struct MessageDeLecture;
struct FilDeLecture;
} // namespace detail

class LectureIsolee {
public:
    // A search of this long or more is logged "LENT recherche <ms>ms".
    static constexpr qint64 kSeuilLentMs = 120;
    // How long destroying the service waits for its worker to end.
    static constexpr std::chrono::milliseconds kAttenteALaDestruction{2000};

    // What the worker runs for one query, on its own repository. Called on the
    // worker thread: it must not touch what other threads use.
    using Recherche = std::function<ResultatDeRecherche(Repo &repo, const QString &texte, int limite)>;

    // Starts the worker on the catalogue of `dossier`; throws when the thread
    // cannot be started.
    static std::unique_ptr<LectureIsolee> ouvrir(const QString &dossier, Recherche recherche = &rechercherDansLeCatalogue);
    ~LectureIsolee();
    LectureIsolee(const LectureIsolee &) = delete;
    LectureIsolee &operator=(const LectureIsolee &) = delete;

    // The answer for `texte` under the interface's kids mode and French-only
    // filter, or nothing: closed, superseded by a newer query, failed, or the
    // worker ended meanwhile. The caller then uses its fallback search.
    QFuture<std::optional<ResultatDeRecherche>> searchAsync(const QString &texte, bool enfant, bool francais);

    // Starts the worker, when idle, on what the first query will need (the
    // copy of the titles) while the viewer begins to type. A query asked
    // meanwhile waits for it.
    void prechauffer();

    // Stops the worker once the query it may be running is answered; every
    // later query answers nothing at once. Safe to call twice.
    void fermer();
    bool ferme() const { return ferme_; }

    // "torv-lecture(recherche <ms>ms)" while a query is in flight, else
    // nothing. Safe from any thread (the start-up watchdog reads it).
    std::optional<QString> enVolPourJournal() const;

    // For tests and the log: workers started so far, and whether one runs.
    int filsLances() const { return filsLances_; }
    bool filEnMarche() const { return fil_ != nullptr; }
    // Blocks until no worker of this service runs, at most `delai`.
    bool attendreLaFinDuFil(std::chrono::milliseconds delai) const;

private:
    struct Demande;

    LectureIsolee(QString dossier, Recherche recherche);
    void demarrer();
    void envoyer(std::unique_ptr<Demande> demande);
    void recevoir(detail::MessageDeLecture message);
    void surReponse(detail::MessageDeLecture &message);
    void surSortie(quint64 incarnation);
    void poserDebut(std::optional<qint64> debutNs);

    const QString dossier_;
    const Recherche recherche_;
    std::unique_ptr<PortDuFil<detail::MessageDeLecture>> port_;
    std::unique_ptr<detail::FilDeLecture> fil_;
    quint64 derniereIncarnation_ = 0;
    int filsLances_ = 0;
    quint64 compteur_ = 0;
    std::unique_ptr<Demande> enVol_;
    std::unique_ptr<Demande> enAttente_;
    bool ferme_ = false;

    mutable std::mutex verrouDuVol_;
    std::optional<qint64> debutDuVolNs_;
};

} // namespace quelso
