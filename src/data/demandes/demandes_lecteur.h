#pragma once
// The player page's requests: its data for the load it plays, the programme
// on air on a live channel, the state of the next episodes and the channel
// lists it zaps through.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/metadata/tmdb_info.h"
#include "data/models.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <any>
#include <optional>
#include <vector>

namespace quelso {

// The key of the player's data for a load: item type, item key, episode row
// id and channel row id joined by "|", an absent id written "null". The
// player uses its data only while this key is the key of what it plays.
QString cleDuLecteur(const PlayLoad &charge);

// What the player shows around a load: the film and its versions, the series
// and its episodes, or the channel, its category and what is on air. Only
// the key when the load's title is not in the catalogue.
struct DonneesDuLecteur {
    QString cle;
    std::optional<VodItem> film;
    std::vector<VodItem> versions;
    std::optional<TmdbInfo> infoFilm;
    std::optional<SeriesItem> serie;
    std::vector<Episode> episodes;
    std::optional<TmdbInfo> infoSerie;
    QSet<QString> vus;
    std::optional<Channel> chaine;
    std::optional<std::vector<Channel>> chainesDeLaCategorie;
    std::optional<EpgEntry> programme;
};

struct DemandeLecteur {
    PlayLoad charge;
    std::optional<qint64> profileId;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("lecteur.donnees"); }
    DonneesDuLecteur executer(EnvironnementDeFond &env) const;
    // The series row id of an episode row, read on the worker's connection;
    // none without an id, a row or an integer.
    static std::optional<qint64> _seriePk(EnvironnementDeFond &env, std::optional<qint64> episodeId);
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
