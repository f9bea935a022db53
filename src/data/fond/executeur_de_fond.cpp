/*
 * Keeps the pending requests in two structures that change together: a map ordered by (priority,
 * turn), which owns them, and a hash from queue key to that rank, which finds a pending duplicate
 * without a scan.
 */
#include "data/fond/executeur_de_fond.h"

namespace quelso::detail {

std::unique_ptr<Attente> FileDeDemandes::ajouter(std::unique_ptr<Attente> attente)
{
    std::unique_ptr<Attente> remplacee;
    quint64 tour = prochainTour_;
    const auto trouve = parFile_.constFind(attente->file);
    if (trouve != parFile_.cend()) {
        const Rang ancien = *trouve;
        auto noeud = parOrdre_.extract(ancien);
        remplacee = std::move(noeud.mapped());
        // Reusing the turn keeps the place, not the priority: a request at (5, 3) replaced by one
        // of priority 1 becomes (1, 3), ahead of (1, 4).
        tour = ancien.second;
    } else {
        ++prochainTour_;
    }
    const Rang rang{attente->priorite, tour};
    parFile_.insert(attente->file, rang);
    parOrdre_.emplace(rang, std::move(attente));
    return remplacee;
}

std::unique_ptr<Attente> FileDeDemandes::choisir()
{
    if (parOrdre_.empty())
        return nullptr;
    auto noeud = parOrdre_.extract(parOrdre_.begin());
    std::unique_ptr<Attente> choisie = std::move(noeud.mapped());
    // With its key forgotten, a same-key request arriving during the run is queued instead of
    // replacing this one.
    parFile_.remove(choisie->file);
    return choisie;
}

std::vector<std::unique_ptr<Attente>> FileDeDemandes::toutPrendre()
{
    std::vector<std::pair<quint64, std::unique_ptr<Attente>>> parTour;
    for (auto &[rang, attente] : parOrdre_)
        parTour.emplace_back(rang.second, std::move(attente));
    parOrdre_.clear();
    parFile_.clear();
    // The map yields priority first, so (1, 7) precedes (5, 2); sorting on the turn alone puts 2
    // before 7.
    std::sort(parTour.begin(), parTour.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::unique_ptr<Attente>> toutes;
    toutes.reserve(parTour.size());
    for (auto &[tour, attente] : parTour)
        toutes.push_back(std::move(attente));
    return toutes;
}

void completerAvecRien(std::vector<std::unique_ptr<Attente>> &attentes)
{
    for (auto &attente : attentes)
        attente->completerAvecRien();
}

} // namespace quelso::detail
