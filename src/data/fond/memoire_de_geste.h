#pragma once
// The shared memo of screens that show the result of a background request
// (settings pages, history, person pages, the new-arrivals bell): they open at
// once with the last result they saw and refresh it behind. Per caller-chosen
// key: at most one request in flight, and one more held back however many
// demands arrive meanwhile (the newest held request wins and every holder gets
// its result). The last non-empty result of each key is kept, 64 keys at most,
// the oldest written going first. Interface thread only.
#include "data/fond/executeur_de_fond.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quelso {

class MemoireDeGeste {
public:
    static constexpr qsizetype kCapacite = 64;

    MemoireDeGeste(ExecuteurDeFond &executeur, FournisseurDeContexte contexte);
    ~MemoireDeGeste();
    MemoireDeGeste(const MemoireDeGeste &) = delete;
    MemoireDeGeste &operator=(const MemoireDeGeste &) = delete;

    // The request's result (or nothing), later. The memo key and the request's
    // queue key are independent: two keys whose requests share a queue key
    // still replace each other in the executor.
    template <DemandeDeFond D>
    QFuture<std::optional<ResultatDe<D>>> demander(const QString &cle, D demande)
    {
        using R = ResultatDe<D>;
        Lanceur lanceur = [demande = std::move(demande)](ExecuteurDeFond &executeur,
                                                         ContexteDeFond contexte) mutable {
            return executeur.demander(std::move(demande), std::move(contexte))
                .then(QtFuture::Launch::Sync, [](std::optional<R> r) -> std::optional<std::any> {
                    if (!r)
                        return std::nullopt;
                    return std::any(std::move(*r));
                });
        };
        return demanderSansType(cle, std::move(lanceur))
            .then(QtFuture::Launch::Sync, [](std::optional<std::any> r) { return versType<R>(r); });
    }

    // The result kept for the key, when there is one of that type.
    template <class T>
    std::optional<T> lire(const QString &cle) const
    {
        for (const auto &[c, valeur] : resultats_) {
            if (c == cle)
                return versType<T>(valeur);
        }
        return std::nullopt;
    }

    // The keys kept, oldest written first.
    QStringList cles() const;

private:
    using Lanceur = std::function<QFuture<std::optional<std::any>>(ExecuteurDeFond &, ContexteDeFond)>;
    using Promesse = std::shared_ptr<QPromise<std::optional<std::any>>>;
    // One promise per holder: a Qt future takes a single continuation.
    struct Retenue {
        Lanceur lanceur;
        std::vector<Promesse> detenteurs;
    };

    template <class T>
    static std::optional<T> versType(const std::optional<std::any> &valeur)
    {
        if (valeur) {
            if (const T *v = std::any_cast<T>(&*valeur))
                return *v;
        }
        return std::nullopt;
    }

    QFuture<std::optional<std::any>> demanderSansType(const QString &cle, Lanceur lanceur);
    QFuture<std::optional<std::any>> lancer(const QString &cle, Lanceur lanceur);
    void retenir(const QString &cle, std::any resultat);
    void apresLancement(const QString &cle);

    ExecuteurDeFond &executeur_;
    FournisseurDeContexte contexte_;
    std::vector<std::pair<QString, std::any>> resultats_;
    QSet<QString> enVol_;
    QHash<QString, Retenue> retenues_;
    // The continuations of requests still in flight check it before touching the memo.
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

} // namespace quelso
