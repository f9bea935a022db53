#pragma once
// The play-load requests of "torv-geste" and the senders that turn their
// answers into what the screens need: the load of a film or an episode (one
// queue key for both, so that a newer launch replaces a pending one) and the
// home screen's random pick.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/executeur_de_fond.h"
#include "data/models.h"

#include <QCoroTask>

#include <optional>

namespace quelso {

// The answer of a play-load request: the load, or nothing when the title or
// its source is gone.
struct ChargeDeLecture {
    std::optional<PlayLoad> charge;
};

// What a play-load request gave: the load, and whether the worker answered
// without one (the title or its source is gone). No answer at all (replaced,
// failed, worker gone) is no load and not `introuvable`.
struct IssueDeLecture {
    std::optional<PlayLoad> charge;
    bool introuvable = false;
};
IssueDeLecture issueDe(const std::optional<ChargeDeLecture> &reponse);

inline constexpr QStringView kFileDeLaCharge = u"lecture.charge";

struct DemandeChargeVod {
    VodItem film;
    std::optional<qint64> profileId;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return kFileDeLaCharge.toString(); }
    ChargeDeLecture executer(EnvironnementDeFond &env) const;
};

struct DemandeChargeEpisode {
    SeriesItem serie;
    Episode episode;
    std::optional<qint64> profileId;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return kFileDeLaCharge.toString(); }
    ChargeDeLecture executer(EnvironnementDeFond &env) const;
};

// The play load of the film a "v:" key names, or of the episode an "e:" key
// names with its series (a download opened from the downloads list; the
// active subscription's row first); when the key names nothing any more or an
// episode's series is gone, the finished download of that key played from its
// file, else no load.
struct DemandeChargeParCle {
    QString cle;
    std::optional<qint64> profileId;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return kFileDeLaCharge.toString(); }
    ChargeDeLecture executer(EnvironnementDeFond &env) const;
};

// The random pick of the home screen; nothing when nothing qualifies.
struct DemandeSurprise {
    std::optional<qint64> profileId;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("accueil.surprise"); }
    std::optional<ChoixAuHasard> executer(EnvironnementDeFond &env) const;
};

// The play load of a film, through `executeur` with `contexte`.
QCoro::Task<IssueDeLecture> chargeDuFilm(ExecuteurDeFond &executeur, ContexteDeFond contexte, VodItem film,
                                         std::optional<qint64> profileId);
// The same for an episode.
QCoro::Task<IssueDeLecture> chargeDeLEpisode(ExecuteurDeFond &executeur, ContexteDeFond contexte, SeriesItem serie,
                                             Episode episode, std::optional<qint64> profileId);
// The same for the film or episode of a "v:" or "e:" key.
QCoro::Task<IssueDeLecture> chargeParCle(ExecuteurDeFond &executeur, ContexteDeFond contexte, QString cle,
                                         std::optional<qint64> profileId);
// The random pick, or nothing when the worker gave none.
QCoro::Task<std::optional<ChoixAuHasard>> tirageSurprise(ExecuteurDeFond &executeur, ContexteDeFond contexte,
                                                         std::optional<qint64> profileId);

} // namespace quelso
