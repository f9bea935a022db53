/*
 * Runs one request per key at a time and holds later demands for that key until it ends. A demand
 * goes to the executor through `lancer` or leaves a promise in `retenues_`; when a run ends, its
 * continuation stores the result, frees the key and starts the held demand, whose result then
 * settles the waiting promises.
 */
#include "data/fond/memoire_de_geste.h"

namespace quelso {

namespace {

void tenir(const std::vector<std::shared_ptr<QPromise<std::optional<std::any>>>> &promesses,
           const std::optional<std::any> &resultat)
{
    for (const auto &promesse : promesses) {
        promesse->addResult(resultat);
        promesse->finish();
    }
}

} // namespace

MemoireDeGeste::MemoireDeGeste(ExecuteurDeFond &executeur, FournisseurDeContexte contexte)
    : executeur_(executeur), contexte_(std::move(contexte))
{
}

MemoireDeGeste::~MemoireDeGeste()
{
    // Goes before the promises: finishing one runs its continuation on the spot, and by then
    // requests in flight must already find the memo gone.
    vivant_.reset();
    // Holders waiting on a held demand are told now: nothing will run it.
    for (Retenue &retenue : retenues_)
        tenir(retenue.detenteurs, std::nullopt);
}

QStringList MemoireDeGeste::cles() const
{
    QStringList cles;
    for (const auto &entree : resultats_)
        cles.append(entree.first);
    return cles;
}

QFuture<std::optional<std::any>> MemoireDeGeste::demanderSansType(const QString &cle, Lanceur lanceur)
{
    if (!enVol_.contains(cle))
        return lancer(cle, std::move(lanceur));
    Retenue &retenue = retenues_[cle];
    // The newest demand is the one the next run serves.
    retenue.lanceur = std::move(lanceur);
    auto promesse = std::make_shared<QPromise<std::optional<std::any>>>();
    promesse->start();
    retenue.detenteurs.push_back(promesse);
    return promesse->future();
}

QFuture<std::optional<std::any>> MemoireDeGeste::lancer(const QString &cle, Lanceur lanceur)
{
    // Marked before the call, since a future already finished runs the continuation at once;
    // marked afterwards, the key would stay in flight for good.
    enVol_.insert(cle);
    const std::weak_ptr<bool> vivant = vivant_;
    return lanceur(executeur_, contexte_ ? contexte_() : ContexteDeFond{})
        .then(QtFuture::Launch::Sync, [this, cle, vivant](std::optional<std::any> resultat) {
            if (!vivant.expired()) {
                if (resultat)
                    retenir(cle, *resultat);
                apresLancement(cle);
            }
            return resultat;
        });
}

void MemoireDeGeste::retenir(const QString &cle, std::any resultat)
{
    // The key's own entry goes first, so rewriting one of 64 kept keys leaves 63 and evicts no
    // other.
    std::erase_if(resultats_, [&](const auto &entree) { return entree.first == cle; });
    if (resultats_.size() >= static_cast<std::size_t>(kCapacite))
        resultats_.erase(resultats_.begin());
    resultats_.emplace_back(cle, std::move(resultat));
}

void MemoireDeGeste::apresLancement(const QString &cle)
{
    enVol_.remove(cle);
    const auto trouvee = retenues_.find(cle);
    if (trouvee == retenues_.end())
        return;
    // Taken out before the launch, which may end at once and come back here. With A running and B,
    // C, D demanded meanwhile, only D runs and all three get its result.
    Retenue retenue = std::move(*trouvee);
    retenues_.erase(trouvee);
    lancer(cle, std::move(retenue.lanceur))
        .then(QtFuture::Launch::Sync, [detenteurs = std::move(retenue.detenteurs)](std::optional<std::any> resultat) {
            tenir(detenteurs, resultat);
        });
}

} // namespace quelso
