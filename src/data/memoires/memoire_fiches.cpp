/*
 * Answers record lookups from a small kept set, and otherwise lets callers share the background
 * request already out. obtenirSansType tries the kept entries, then the request in flight, then
 * sends one through demander, while attendre attaches the continuation that fulfils the caller's
 * future. A completion first updates the map and the kept entries, then runs its waiting
 * continuations.
 */
#include "data/memoires/memoire_fiches.h"

namespace quelso {

MemoireFiches::MemoireFiches(ExecuteurDeFond &executeur, FournisseurDeContexte contexte)
    : executeur_(executeur), contexte_(std::move(contexte))
{
}

// Expires the weak copies held by completions still out: they then leave the members alone but
// still answer their waiters.
MemoireFiches::~MemoireFiches() { vivant_.reset(); }

void MemoireFiches::garder(const QString &cle, std::any fiche)
{
    entrees_.poser(cle, std::move(fiche));
    entrees_.rogner(kCapacite);
}

void MemoireFiches::oublier(const QString &cle)
{
    entrees_.retirer(cle);
    // A key that was merely kept has no result to come, so the generation stays put and other
    // requests can still store theirs.
    if (enVol_.remove(cle) > 0)
        ++generation_;
}

void MemoireFiches::vider()
{
    entrees_.vider();
    enVol_.clear();
    ++generation_;
}

void MemoireFiches::attendre(const std::shared_ptr<Vol> &vol, std::function<void(const Resultat &)> suite)
{
    // A request refused at once is finished before demander returns; a continuation queued then
    // would not run.
    if (vol->fini)
        suite(vol->resultat);
    else
        vol->suites.push_back(std::move(suite));
}

std::shared_ptr<MemoireFiches::Vol> MemoireFiches::demander(const QString &cle, Lanceur lanceur)
{
    const int generation = generation_;
    auto vol = std::make_shared<Vol>();
    // In the map before it is sent: an executor that refuses it answers at once.
    enVol_.insert(cle, vol);
    const std::weak_ptr<bool> vivant = vivant_;
    lanceur(executeur_, contexte_ ? contexte_() : ContexteDeFond{})
        .then(QtFuture::Launch::Sync, [this, vivant, cle, vol, generation](Resultat resultat) {
            if (!vivant.expired()) {
                const auto trouve = enVol_.constFind(cle);
                // A later request for the key stays in place.
                if (trouve != enVol_.constEnd() && *trouve == vol)
                    enVol_.erase(trouve);
                if (resultat && generation == generation_)
                    garder(cle, *resultat);
            }
            // Marked finished before the continuations run, so that one added from inside them is
            // answered directly instead of joining a list already taken.
            vol->fini = true;
            vol->resultat = std::move(resultat);
            const std::vector<std::function<void(const Resultat &)>> suites = std::move(vol->suites);
            for (const auto &suite : suites)
                suite(vol->resultat);
        });
    return vol;
}

QFuture<MemoireFiches::Resultat> MemoireFiches::obtenirSansType(const QString &cle, FabriqueDeLanceur fabrique)
{
    // Shared because std::function needs a copyable callable and QPromise can only be moved.
    auto promesse = std::make_shared<QPromise<Resultat>>();
    promesse->start();
    QFuture<Resultat> futur = promesse->future();
    const auto tenir = [promesse](const Resultat &resultat) {
        promesse->addResult(resultat);
        promesse->finish();
    };
    if (const std::any *fiche = chercher(cle)) {
        tenir(*fiche);
        return futur;
    }
    const auto enVol = enVol_.constFind(cle);
    if (enVol == enVol_.constEnd()) {
        attendre(demander(cle, fabrique()), tenir);
        return futur;
    }
    // Wait for the request already out; when it brings nothing (replaced,
    // failed), ask on our own.
    const std::weak_ptr<bool> vivant = vivant_;
    // The second attempt passes its answer on even when empty, so a caller waiting here sends at
    // most one request of its own.
    attendre(*enVol, [this, vivant, cle, fabrique = std::move(fabrique), tenir](const Resultat &resultat) {
        if (resultat || vivant.expired()) {
            tenir(resultat);
            return;
        }
        attendre(demander(cle, fabrique()), tenir);
    });
    return futur;
}

} // namespace quelso
