/*
 * Gathers the poster asks made in one event-loop turn into a single background request answered
 * from the cached visuals. affiche queues a promise under a key joining item type and group,
 * envoyer turns the queue into one request, executer looks the posters up, and tenir fulfils the
 * promises.
 */
#include "data/memoires/rattrapage_des_affiches.h"

namespace quelso {

QHash<QString, std::optional<QString>> DemandeAffichesRattrapees::executer(EnvironnementDeFond &env) const
{
    QHash<QString, std::optional<QString>> affiches;
    for (auto it = demandes.cbegin(); it != demandes.cend(); ++it) {
        for (const QString &groupKey : it.value()) {
            const std::optional<VisuelsEnCache> visuels = env.tmdb.cachedVisuals(it.key(), groupKey);
            // Rebuilds the key in the form affiche uses, since tenir looks answers up by it. A
            // title without cached visuals still gets an entry, an empty one.
            affiches.insert(it.key() + u':' + groupKey, visuels ? visuels->poster : std::nullopt);
        }
    }
    return affiches;
}

RattrapageDesAffiches::RattrapageDesAffiches(ExecuteurDeFond &executeur, FournisseurDeContexte contexte)
    : executeur_(executeur), contexte_(std::move(contexte))
{
}

// Asks not yet sent finish with an empty result, where destroying their promises would cancel the
// futures. Batches already sent own their asks and complete without this object.
RattrapageDesAffiches::~RattrapageDesAffiches() { tenir(enAttente_, nullptr); }

QFuture<std::optional<QString>> RattrapageDesAffiches::affiche(const QString &itemType, const QString &groupKey)
{
    const QString cle = itemType + u':' + groupKey;
    auto promesse = std::make_shared<QPromise<std::optional<QString>>>();
    promesse->start();
    const auto trouvee = index_.constFind(cle);
    if (trouvee != index_.constEnd()) {
        enAttente_[*trouvee].promesses.push_back(promesse);
    } else {
        // The position the new entry is about to take: with two keys waiting, the third gets 2. A
        // repeated key only adds its promise to the existing entry.
        index_.insert(cle, enAttente_.size());
        enAttente_.push_back(Demande{cle, {promesse}});
    }
    if (!planifie_) {
        planifie_ = true;
        finDeTour_.planifier([this] { envoyer(); });
    }
    return promesse->future();
}

void RattrapageDesAffiches::tenir(const std::vector<Demande> &lot, const QHash<QString, std::optional<QString>> *reponse)
{
    for (const Demande &demande : lot) {
        // No answer at all, a key absent from it and an empty poster all reach the caller as
        // nothing.
        const std::optional<QString> affiche = reponse ? reponse->value(demande.cle) : std::nullopt;
        for (const Promesse &promesse : demande.promesses) {
            promesse->addResult(affiche);
            promesse->finish();
        }
    }
}

void RattrapageDesAffiches::envoyer()
{
    planifie_ = false;
    // Asks made from now on go into the next batch.
    std::vector<Demande> lot = std::move(enAttente_);
    enAttente_.clear();
    // Its positions point into the queue just handed over, so both must be emptied together.
    index_.clear();
    if (lot.empty())
        return;
    DemandeAffichesRattrapees demande;
    for (const Demande &d : lot) {
        // The item type ends at the first ":"; the group key may hold more.
        const qsizetype deuxPoints = d.cle.indexOf(u':');
        // For "serie:a:b" the colon is at 5, giving type "serie" and group "a:b".
        demande.demandes[d.cle.left(deuxPoints)].append(d.cle.mid(deuxPoints + 1));
    }
    demande.lot = ++lot_;
    // Each batch completes its own asks only, whichever order the answers come in.
    executeur_.demander(std::move(demande), contexte_ ? contexte_() : ContexteDeFond{})
        .then(QtFuture::Launch::Sync,
              [lot = std::move(lot)](std::optional<QHash<QString, std::optional<QString>>> reponse) {
                  tenir(lot, reponse ? &*reponse : nullptr);
              });
}

} // namespace quelso
