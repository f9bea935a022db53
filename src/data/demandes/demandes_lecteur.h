#pragma once
// The player page's requests: its data for the load it plays, the programme
// on air on a live channel, the state of the next episodes and the channel
// lists it zaps through.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <any>
#include <optional>
#include <vector>

namespace quelso {

// The player's data for one load. What it holds comes with the player data
// request's work; opaque until then.
struct DonneesDuLecteur {
    std::any contenu;
};

struct DemandeLecteur {
    PlayLoad charge;
    std::optional<qint64> profileId;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("lecteur.donnees"); }
    DonneesDuLecteur executer(EnvironnementDeFond &env) const;
};

// The programme on air on a channel, or nothing.
struct DemandeProgrammeDuDirect {
    QString epgId;
    qint64 sourceId = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("lecteur.programme"); }
    std::optional<EpgEntry> executer(EnvironnementDeFond &env) const;
};

// The watched episodes among those asked for, and how far the others went
// (position over duration, for those begun and not watched).
struct EtatDesEpisodesDuLecteur {
    QSet<QString> vus;
    QHash<QString, double> progression;
};

struct DemandeEtatDesEpisodesDuLecteur {
    qint64 profileId = 0;
    std::vector<Episode> episodes;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("lecteur.suivants"); }
    EtatDesEpisodesDuLecteur executer(EnvironnementDeFond &env) const;
};

// The channels the player zaps through: the current channel's category
// (`anneau`) and the first channels of all (`bouquet`), each when asked.
struct Zapping {
    std::optional<std::vector<Channel>> anneau;
    std::optional<std::vector<Channel>> bouquet;
};

struct DemandeZapping {
    qint64 pk = 0;
    QString itemKey;
    std::optional<qint64> sourceId;
    std::optional<int> limite;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("lecteur.zapping"); }
    Zapping executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
