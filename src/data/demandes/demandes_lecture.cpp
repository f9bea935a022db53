/*
 * Builds play loads on the worker and hands them to the screens through coroutines. Each sender
 * queues a request, awaits the executor's answer and reduces it to a simpler result. An answer has
 * two levels of absence, no answer at all and an answer holding nothing; the load senders keep
 * them apart through `issueDe`, the random pick merges them.
 */
#include "data/demandes/demandes_lecture.h"

#include <QCoroFuture>

namespace quelso {

IssueDeLecture issueDe(const std::optional<ChargeDeLecture> &reponse)
{
    if (!reponse)
        return {};
    // An answer without a load gives `introuvable` true, one with a load gives false; the early
    // return above covers no answer, also false.
    return IssueDeLecture{.charge = reponse->charge, .introuvable = !reponse->charge.has_value()};
}

ChargeDeLecture DemandeChargeVod::executer(EnvironnementDeFond &env) const
{
    return ChargeDeLecture{env.repo.playVod(film, profileId)};
}

ChargeDeLecture DemandeChargeEpisode::executer(EnvironnementDeFond &env) const
{
    return ChargeDeLecture{env.repo.playEpisode(serie, episode, profileId)};
}

ChargeDeLecture DemandeChargeParCle::executer(EnvironnementDeFond &env) const
{
    std::optional<PlayLoad> charge;
    // Any key without the "e:" prefix is looked up as a film.
    const bool episode = cle.startsWith(u"e:");
    if (episode) {
        const QHash<QString, LigneSql> lignes = env.repo.rowsByStream(QStringLiteral("episodes"), {cle});
        if (!lignes.isEmpty()) {
            // A single key was asked for, so the first row is taken without a lookup.
            const Episode e = Episode::fromRow(*lignes.constBegin());
            // If the series is gone, `charge` stays empty and the kept download is tried below.
            if (const std::optional<SeriesItem> serie = env.repo.seriesByPk(e.seriesPk))
                charge = env.repo.playEpisode(*serie, e, profileId);
        }
    } else if (const std::optional<VodItem> film = env.repo.vodByKey(cle)) {
        charge = env.repo.playVod(*film, profileId);
    }
    // Gone from the catalogue (its source deleted), a finished download still plays.
    if (!charge)
        charge = env.repo.playKeptDownload(episode ? kTypeEpisode.toString() : kTypeFilm.toString(), cle, profileId);
    return ChargeDeLecture{charge};
}

std::optional<ChoixAuHasard> DemandeSurprise::executer(EnvironnementDeFond &env) const
{
    return env.repo.randomPick(profileId);
}

QCoro::Task<IssueDeLecture> chargeDuFilm(ExecuteurDeFond &executeur, ContexteDeFond contexte, VodItem film,
                                         std::optional<qint64> profileId)
{
    // `executeur` is a reference, used only before the wait; the film is held by value and moved
    // into the request.
    QFuture<std::optional<ChargeDeLecture>> reponse =
        executeur.demander(DemandeChargeVod{std::move(film), profileId}, std::move(contexte));
    co_return issueDe(co_await reponse);
}

QCoro::Task<IssueDeLecture> chargeDeLEpisode(ExecuteurDeFond &executeur, ContexteDeFond contexte, SeriesItem serie,
                                             Episode episode, std::optional<qint64> profileId)
{
    QFuture<std::optional<ChargeDeLecture>> reponse = executeur.demander(
        DemandeChargeEpisode{std::move(serie), std::move(episode), profileId}, std::move(contexte));
    co_return issueDe(co_await reponse);
}

QCoro::Task<IssueDeLecture> chargeParCle(ExecuteurDeFond &executeur, ContexteDeFond contexte, QString cle,
                                         std::optional<qint64> profileId)
{
    QFuture<std::optional<ChargeDeLecture>> reponse =
        executeur.demander(DemandeChargeParCle{std::move(cle), profileId}, std::move(contexte));
    co_return issueDe(co_await reponse);
}

QCoro::Task<std::optional<ChoixAuHasard>> tirageSurprise(ExecuteurDeFond &executeur, ContexteDeFond contexte,
                                                         std::optional<qint64> profileId)
{
    QFuture<std::optional<std::optional<ChoixAuHasard>>> reponse =
        executeur.demander(DemandeSurprise{profileId}, std::move(contexte));
    std::optional<std::optional<ChoixAuHasard>> choix = co_await reponse;
    // The outer level is empty when the worker gave no answer, the inner one when nothing
    // qualifies; both return nothing.
    co_return choix ? std::move(*choix) : std::nullopt;
}

} // namespace quelso
