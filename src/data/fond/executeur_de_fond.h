#pragma once
// Where background requests run. Both executors share the queue rules: one
// request at a time; the lowest priority first, the earliest on ties; a newer
// request with the queue key of a pending one replaces it (the replaced one
// completes with nothing at once and the newcomer takes its turn); a request
// with the key of the one in flight waits its turn. Everything here runs on
// the interface thread and takes no lock.
#include "core/horloge.h"
#include "data/fond/demande_de_fond.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quelso {

namespace detail {

// What crosses into the worker and back: the request with its context and,
// once run, its answer. Owned by one thread at a time.
class TravailDeFond {
public:
    TravailDeFond(ContexteDeFond contexte_, QString file_) : contexte(std::move(contexte_)), file(std::move(file_)) {}
    virtual ~TravailDeFond() = default;
    TravailDeFond(const TravailDeFond &) = delete;
    TravailDeFond &operator=(const TravailDeFond &) = delete;

    // Runs the request and keeps its answer; failures pass on.
    virtual void executer(EnvironnementDeFond &env) = 0;

    ContexteDeFond contexte;
    QString file;
};

template <DemandeDeFond D>
class TravailDe final : public TravailDeFond {
public:
    TravailDe(D demande_, ContexteDeFond contexte_)
        : TravailDeFond(std::move(contexte_), demande_.file()), demande(std::move(demande_))
    {
    }

    void executer(EnvironnementDeFond &env) override
    {
        resultat.emplace(executerSousLeCarnet(demande, env, contexte));
    }

    D demande;
    std::optional<ResultatDe<D>> resultat;
};

// One request on its way, as the interface keeps it.
class Attente {
public:
    Attente(QString file_, int priorite_, QString type_) : file(std::move(file_)), priorite(priorite_), type(std::move(type_)) {}
    virtual ~Attente() = default;
    Attente(const Attente &) = delete;
    Attente &operator=(const Attente &) = delete;

    // Completes with the answer `retour` carries (nothing when it has none);
    // a completed request ignores later completions.
    virtual void completer(TravailDeFond &retour) = 0;
    virtual void completerAvecRien() = 0;

    const QString file;
    const int priorite;
    // The request's type name, for log lines.
    const QString type;
    // Present until it is handed to a worker.
    std::unique_ptr<TravailDeFond> travail;
    // The interface mirror's change clock when it was sent.
    qint64 horlogeAuDepart = 0;
    // Restarted when it is sent.
    Chrono chrono;
};

template <DemandeDeFond D>
class AttenteDe final : public Attente {
    using R = ResultatDe<D>;

public:
    AttenteDe(D demande, ContexteDeFond contexte) : Attente(demande.file(), prioriteDe(demande), nomDeDemande<D>())
    {
        travail = std::make_unique<TravailDe<D>>(std::move(demande), std::move(contexte));
        promesse_.start();
    }
    // A request never leaves its caller waiting.
    ~AttenteDe() override { completerAvecRien(); }

    QFuture<std::optional<R>> futur() { return promesse_.future(); }

    void completer(TravailDeFond &retour) override
    {
        if (complete_)
            return;
        complete_ = true;
        promesse_.addResult(std::move(static_cast<TravailDe<D> &>(retour).resultat));
        promesse_.finish();
    }

    void completerAvecRien() override
    {
        if (complete_)
            return;
        complete_ = true;
        promesse_.addResult(std::optional<R>());
        promesse_.finish();
    }

private:
    QPromise<std::optional<R>> promesse_;
    bool complete_ = false;
};

// The pending requests of an executor, by queue key.
class FileDeDemandes {
public:
    // Stores `attente` under its key. A pending request of that key is taken
    // out and returned, to be completed with nothing by the caller once its
    // own state is consistent (completions may run the caller's code); the
    // newcomer keeps the replaced one's turn.
    std::unique_ptr<Attente> ajouter(std::unique_ptr<Attente> attente);
    // The next to run: lowest priority, earliest turn; null when empty.
    std::unique_ptr<Attente> choisir();
    // Takes every pending request out, in turn order.
    std::vector<std::unique_ptr<Attente>> toutPrendre();
    qsizetype taille() const { return static_cast<qsizetype>(parOrdre_.size()); }
    bool vide() const { return parOrdre_.empty(); }

private:
    using Rang = std::pair<int, quint64>; // priority, turn
    std::map<Rang, std::unique_ptr<Attente>> parOrdre_;
    QHash<QString, Rang> parFile_;
    quint64 prochainTour_ = 0;
};

// Completes each with nothing, in order.
void completerAvecRien(std::vector<std::unique_ptr<Attente>> &attentes);

} // namespace detail

class ExecuteurDeFond {
public:
    virtual ~ExecuteurDeFond() = default;

    // Queues the request; its answer, or nothing (replaced, closed, abandoned,
    // failed), arrives on this thread. Interface thread only. Await the future
    // or give it one continuation: a Qt future takes a single `then`, a second
    // one cancels the first.
    template <DemandeDeFond D>
    QFuture<std::optional<ResultatDe<D>>> demander(D demande, ContexteDeFond contexte)
    {
        auto attente = std::make_unique<detail::AttenteDe<D>>(std::move(demande), std::move(contexte));
        QFuture<std::optional<ResultatDe<D>>> futur = attente->futur();
        accepter(std::move(attente));
        return futur;
    }

    // Closes the executor for good: pending requests complete with nothing,
    // later ones at once.
    virtual void fermer() = 0;
    virtual bool ferme() const = 0;

    // What runs now, for the start-up watchdog's log line; nothing when idle
    // (and always for an executor that runs on the calling thread).
    virtual std::optional<QString> enVolPourJournal() const { return std::nullopt; }

protected:
    virtual void accepter(std::unique_ptr<detail::Attente> attente) = 0;
};

} // namespace quelso
