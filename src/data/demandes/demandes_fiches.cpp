#include "data/demandes/demandes_fiches.h"

namespace quelso {

std::optional<FicheFilm> DemandeFicheFilm::executer(EnvironnementDeFond &) const { travailAVenir("DemandeFicheFilm"); }
std::optional<FicheSerie> DemandeFicheSerie::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeFicheSerie");
}
EpisodesRecus DemandeEcrireEpisodes::executer(EnvironnementDeFond &env) const
{
    return env.repo.ecrireEpisodesRecus(serie, recu, attenteMs, reponseIncomprise);
}

QSet<QString> DemandeVusDesEpisodes::executer(EnvironnementDeFond &env) const
{
    return env.repo.etatDesEpisodes(profileId, episodes).vus;
}

std::vector<VodItem> DemandeSimilairesFilms::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeSimilairesFilms");
}
std::vector<SeriesItem> DemandeSimilairesSeries::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeSimilairesSeries");
}

} // namespace quelso
