#include "data/etat/reglages_prechauffes.h"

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

const Fournisseur<RequetesDesReglages> requetesDesReglagesProvider{
    "requetesDesReglagesProvider", [](Creation &) { return std::make_shared<RequetesDesReglages>(); }};

void prechaufferLesReglages(Conteneur &lire)
{
    MemoireDeGeste &memo = lire.lire(memoireDeGesteProvider);
    const RequetesDesReglages &requetes = lire.lire(requetesDesReglagesProvider);
    const std::optional<Profile> &profil = lire.lire(activeProfileProvider);
    const std::optional<qint64> id = profil ? std::optional<qint64>(profil->id) : std::nullopt;
    if (requetes.totaux)
        requetes.totaux(memo, ClesDesReglages::totaux(lire.lire(filtreVersionProvider), id));
    // Nobody waits: the memo keeps the answer for the page.
    memo.demander(QStringLiteral("reglages.comptes"), DemandeComptesDesSources{});
    if (id && requetes.statistiques)
        requetes.statistiques(memo, ClesDesReglages::stats(*id), *id);
}

} // namespace quelso
