#pragma once
// The interface thread's memory of record pages: the last 24 film and series
// records, and the record requests on their way to "torv-geste". A page that
// opens takes its record at once when it is kept; otherwise it asks, and a
// second caller of the same key waits on the request already out (a preload
// included) instead of sending another. The records are opaque here: each
// caller reads back the type it stored.
//
// A generation guards the memory against stale records: it rises when the
// memory is emptied and when a request in flight is forgotten, and a result
// is kept only when the generation has not moved since its request was sent
// (the caller gets it all the same). Interface thread only.
#include "core/ordre_d_usage.h"
#include "data/fond/executeur_de_fond.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace quelso {

namespace detail {
template <class T>
struct SansOptionnel {
    using Type = T;
};
template <class T>
struct SansOptionnel<std::optional<T>> {
    using Type = T;
};
} // namespace detail

// The record a request answers: its result, or what its optional holds.
template <DemandeDeFond D>
using FicheDe = typename detail::SansOptionnel<ResultatDe<D>>::Type;

class MemoireFiches {
public:
    static constexpr qsizetype kCapacite = 24;

    MemoireFiches(ExecuteurDeFond &executeur, FournisseurDeContexte contexte);
    ~MemoireFiches();
    MemoireFiches(const MemoireFiches &) = delete;
    MemoireFiches &operator=(const MemoireFiches &) = delete;

    // The record kept under the key, made the most recently used; nothing
    // without one (or when it is of another type). Never sends anything.
    template <class T>
    std::optional<T> enMemoire(const QString &cle)
    {
        return versType<T>(chercher(cle));
    }

    // The record, later: the kept one at once; else the one of the request in
    // flight for the key; else (nothing in flight, or it answered nothing)
    // the one of an ordinary request that `fabrique` builds, given
    // `prechargement` false. Nothing when that request answers nothing.
    template <DemandeDeFond D>
    QFuture<std::optional<FicheDe<D>>> obtenir(const QString &cle, std::function<D(bool prechargement)> fabrique)
    {
        using T = FicheDe<D>;
        FabriqueDeLanceur lanceurs = [fabrique = std::move(fabrique)] { return lanceurDe(fabrique(false)); };
        return obtenirSansType(cle, std::move(lanceurs))
            .then(QtFuture::Launch::Sync, [](std::optional<std::any> fiche) { return versType<T>(fiche ? &*fiche : nullptr); });
    }

    // Sends the preload request (built by the caller with its preload flag)
    // unless the key is kept or has a request in flight.
    template <DemandeDeFond D>
    void precharger(const QString &cle, D demande)
    {
        if (entrees_.contient(cle) || enVol_.contains(cle))
            return;
        demander(cle, lanceurDe(std::move(demande)));
    }

    // Stores a record as the most recently used, dropping the least recently
    // used beyond 24. Record pages put back the copy they enriched.
    void garder(const QString &cle, std::any fiche);
    // Drops the key's record and its request in flight; when there was one,
    // no request now in flight (for any key) will store its result.
    void oublier(const QString &cle);
    // Drops every record and request in flight.
    void vider();

    qsizetype taille() const { return entrees_.taille(); }
    // The kept keys, least recently used first.
    QStringList cles() const { return entrees_.cles(); }
    bool enVol(const QString &cle) const { return enVol_.contains(cle); }
    int generation() const { return generation_; }

private:
    using Resultat = std::optional<std::any>;
    using Lanceur = std::function<QFuture<Resultat>(ExecuteurDeFond &, ContexteDeFond)>;
    using FabriqueDeLanceur = std::function<Lanceur()>;
    // A request on its way: whoever waits on it hears its result once.
    struct Vol {
        bool fini = false;
        Resultat resultat;
        std::vector<std::function<void(const Resultat &)>> suites;
    };

    template <DemandeDeFond D>
    static Lanceur lanceurDe(D demande)
    {
        return [demande = std::move(demande)](ExecuteurDeFond &executeur, ContexteDeFond contexte) mutable {
            return executeur.demander(std::move(demande), std::move(contexte))
                .then(QtFuture::Launch::Sync, [](std::optional<ResultatDe<D>> r) -> Resultat {
                    if constexpr (std::is_same_v<ResultatDe<D>, FicheDe<D>>) {
                        if (r)
                            return std::any(std::move(*r));
                    } else {
                        if (r && *r)
                            return std::any(std::move(**r));
                    }
                    return std::nullopt;
                });
        };
    }

    template <class T>
    static std::optional<T> versType(const std::any *fiche)
    {
        if (fiche) {
            if (const T *v = std::any_cast<T>(fiche))
                return *v;
        }
        return std::nullopt;
    }

    const std::any *chercher(const QString &cle) { return entrees_.chercher(cle); }
    std::shared_ptr<Vol> demander(const QString &cle, Lanceur lanceur);
    QFuture<Resultat> obtenirSansType(const QString &cle, FabriqueDeLanceur fabrique);
    static void attendre(const std::shared_ptr<Vol> &vol, std::function<void(const Resultat &)> suite);

    ExecuteurDeFond &executeur_;
    FournisseurDeContexte contexte_;
    OrdreDUsage<std::any> entrees_;
    QHash<QString, std::shared_ptr<Vol>> enVol_;
    int generation_ = 0;
    // The completions of requests still out check it before touching the memory.
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

} // namespace quelso
