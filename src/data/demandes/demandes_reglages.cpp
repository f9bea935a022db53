#include "data/demandes/demandes_reglages.h"

#include "data/telechargements/download_manager.h"

namespace quelso {

TotauxAffichables DemandeTotaux::executer(EnvironnementDeFond &) const { travailAVenir("DemandeTotaux"); }
StatistiquesDuProfil DemandeStatistiques::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeStatistiques");
}
CategoriesDuFiltre DemandeCategoriesDuFiltre::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeCategoriesDuFiltre");
}
ProfilAjoute DemandeAjouterProfil::executer(EnvironnementDeFond &) const { travailAVenir("DemandeAjouterProfil"); }

qint64 DemandeEcrireSource::executer(EnvironnementDeFond &env) const
{
    const ChampsDeSource champs{nom, xtream ? SourceKind::xtream : SourceKind::m3u, serveur, utilisateur, motDePasse,
                                m3uUrl, epgUrl};
    if (!id)
        return env.repo.addSource(champs);
    env.repo.updateSource(*id, champs);
    return *id;
}

NouveautesDeLaCloche DemandeNouveautesDeLaCloche::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeNouveautesDeLaCloche");
}
bool DemandeMenageTelechargements::executer(EnvironnementDeFond &env) const
{
    DownloadManager gestionnaire(env.db, dossier);
    // Disposed however the sweep ends.
    struct Fin {
        DownloadManager &g;
        ~Fin() { g.dispose(); }
    } fin{gestionnaire};
    gestionnaire.sweepOrphans();
    return gestionnaire.aUneFile();
}

} // namespace quelso
