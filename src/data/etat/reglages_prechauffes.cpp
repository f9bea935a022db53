/*
 * Asks ahead for the figures of the settings pages through the gesture memo, where each answer is
 * kept under the key it was asked with. The per-source counts are gathered by the worker, with one
 * repository call per source.
 */
#include "data/etat/reglages_prechauffes.h"

#include "data/demandes/demandes_reglages.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"

namespace quelso {

QMap<qint64, ComptesDeSource> DemandeComptesDesSources::executer(EnvironnementDeFond &env) const
{
    QMap<qint64, ComptesDeSource> comptes;
    for (const Source &source : env.repo.sources())
        comptes.insert(source.id, env.repo.catalogCounts(source.id));
    return comptes;
}

void prechaufferLesReglages(Conteneur &lire)
{
    MemoireDeGeste &memo = lire.lire(memoireDeGesteProvider);
    const std::optional<Profile> &profil = lire.lire(activeProfileProvider);
    const std::optional<qint64> id = profil ? std::optional<qint64>(profil->id) : std::nullopt;
    // Nobody waits: the memo keeps each answer for the page.
    memo.demander(ClesDesReglages::totaux(lire.lire(filtreVersionProvider), id), DemandeTotaux{});
    memo.demander(QStringLiteral("reglages.comptes"), DemandeComptesDesSources{});
    // Statistics belong to one profile, so without an active one only the two requests above are
    // sent.
    if (id)
        memo.demander(ClesDesReglages::stats(*id), DemandeStatistiques{*id});
}

} // namespace quelso
