#include "data/demandes/demandes_lecteur.h"

namespace quelso {

DonneesDuLecteur DemandeLecteur::executer(EnvironnementDeFond &) const { travailAVenir("DemandeLecteur"); }

std::optional<EpgEntry> DemandeProgrammeDuDirect::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeProgrammeDuDirect");
}

EtatDesEpisodesDuLecteur DemandeEtatDesEpisodesDuLecteur::executer(EnvironnementDeFond &env) const
{
    const EtatDesEpisodes etat = env.repo.etatDesEpisodes(profileId, episodes);
    EtatDesEpisodesDuLecteur resultat{.vus = etat.vus, .progression = {}};
    for (auto it = etat.entrees.cbegin(); it != etat.entrees.cend(); ++it) {
        const WatchEntry &entree = it.value();
        if (entree.watched || entree.durationS <= 0)
            continue;
        if (const double fraction = entree.progress(); fraction > 0)
            resultat.progression.insert(it.key(), fraction);
    }
    return resultat;
}

Zapping DemandeZapping::executer(EnvironnementDeFond &) const { travailAVenir("DemandeZapping"); }

} // namespace quelso
