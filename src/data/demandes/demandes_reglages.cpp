/*
 * Carries out the requests of the settings pages, the shell and the downloads service, mostly by
 * forwarding their fields to the environment's repository. Adding a profile is the one exchange
 * with two sides: ajouterProfilHorsDuFil packs the interface's pending writes into the request,
 * executer applies them before creating the profile, and the sequence numbers it returns let the
 * interface clear its queue.
 */
#include "data/demandes/demandes_reglages.h"

#include "core/db.h"
#include "core/pose_du_carnet.h"
#include "data/fond/executeur_de_fond.h"
#include "data/telechargements/download_manager.h"

#include <QCoroFuture>

namespace quelso {

TotauxAffichables DemandeTotaux::executer(EnvironnementDeFond &env) const { return env.repo.totauxAffichables(); }

StatistiquesDuProfil DemandeStatistiques::executer(EnvironnementDeFond &env) const
{
    return env.repo.stats(profileId);
}

CategoriesDuFiltre DemandeCategoriesDuFiltre::executer(EnvironnementDeFond &env) const
{
    const std::optional<Genre> kind = genreDepuisTexte(genre);
    // A genre text that names no known kind answers two empty lists instead of failing.
    if (!kind)
        return {};
    return {env.repo.categories(genre, true, sourceId), env.repo.hiddenCategories(sourceId, *kind)};
}
ProfilAjoute DemandeAjouterProfil::executer(EnvironnementDeFond &env) const
{
    ProfilAjoute reponse;
    // These writes go first so that the profile is added on top of them; what was handled is
    // reported back in poses.
    if (!gestes.empty()) {
        reponse.poses = poserLeCarnet(env.db.connexion(), gestes, QStringLiteral("profil"),
                                      TorvDb::kAttenteDeLaPoseConfieeMs, seance)
                            .traites;
    }
    OptionsDeProfil options;
    options.avatar = avatar;
    options.kids = enfant;
    options.pin = code;
    options.spoilerGuard = antiSpoiler;
    reponse.id = env.repo.addProfile(nom, options);
    return reponse;
}

QCoro::Task<std::optional<qint64>> ajouterProfilHorsDuFil(ExecuteurDeFond &executeur, TorvDb &db,
                                                         ContexteDeFond contexte, QString nom, QString avatar,
                                                         std::optional<QString> code, bool enfant, bool antiSpoiler)
{
    // The name, avatar and code are moved into the request, while the executor and the database
    // are held by reference and must outlive the wait below.
    DemandeAjouterProfil demande{std::move(nom), std::move(avatar), std::move(code), enfant, antiSpoiler,
                                 db.gestesAPoser(), db.seance()};
    auto attente = executeur.demander(std::move(demande), std::move(contexte));
    const std::optional<ProfilAjoute> reponse = co_await std::move(attente);
    if (!reponse)
        co_return std::nullopt;
    // Only the numbers the worker reported are passed on, so a write queued during the wait is not
    // dropped with them.
    db.gestesPoses(reponse->poses);
    co_return reponse->id;
}

qint64 DemandeEcrireSource::executer(EnvironnementDeFond &env) const
{
    const ChampsDeSource champs{nom, xtream ? SourceKind::xtream : SourceKind::m3u, serveur, utilisateur, motDePasse,
                                m3uUrl, epgUrl};
    // The presence of id alone chooses between insertion and update; an update answers the id it
    // was given.
    if (!id)
        return env.repo.addSource(champs);
    env.repo.updateSource(*id, champs);
    return *id;
}

NouveautesDeLaCloche DemandeNouveautesDeLaCloche::executer(EnvironnementDeFond &env) const
{
    NouveautesDeLaCloche nouveautes;
    // MAX over an empty table gives NULL, which the outer MAX ignores: films at 100 and no series
    // give 100. With both tables empty the single row holds NULL and dernierAjout stays none.
    const std::vector<LigneSql> lignes = env.db.connexion().lire(
        QStringLiteral("SELECT MAX(ts) FROM (SELECT MAX(added_ts) AS ts FROM vod UNION ALL SELECT MAX(added_ts) FROM "
                       "series);"));
    if (!lignes.empty())
        nouveautes.dernierAjout = lignes.front()[0].entierOuRien();
    nouveautes.films = env.repo.recentMovies(5);
    nouveautes.series = env.repo.recentSeries(5);
    return nouveautes;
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
    // The answer is computed before fin is destroyed, so the manager is questioned before dispose
    // runs. fin is declared after gestionnaire and therefore goes first, while the manager still
    // exists.
    return gestionnaire.aUneFile();
}

} // namespace quelso
