#pragma once
// The record family: the film and series records (by the page, or preloaded
// ahead of a gesture), a series' episodes as stored and as the panel gives
// them, which of them a profile has watched, the source of a series and the
// similar titles of a record.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <any>
#include <optional>
#include <vector>

namespace quelso {

// The bundles of the film and series record pages. What they hold comes with
// the record requests' work; opaque until then.
struct FicheFilm {
    std::any contenu;
};
struct FicheSerie {
    std::any contenu;
};

// A record, asked for by its page (priority 1, its own key) or preloaded
// (the shared preload key at priority 3). Nothing when the row is gone.
struct DemandeFicheFilm {
    qint64 pk = 0;
    std::optional<qint64> versionPk;
    std::optional<qint64> profileId;
    bool prechargement = false;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString cle() const { return cleDeFiche(u"film", pk, profileId, versionPk); }
    QString file() const { return fileDuGeste(prechargement, fileDeFiche(cle())); }
    int priorite() const { return prioriteDuGeste(prechargement); }
    std::optional<FicheFilm> executer(EnvironnementDeFond &env) const;
};

struct DemandeFicheSerie {
    qint64 pk = 0;
    std::optional<qint64> versionPk;
    std::optional<qint64> profileId;
    bool prechargement = false;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString cle() const { return cleDeFiche(u"serie", pk, profileId, versionPk); }
    QString file() const { return fileDuGeste(prechargement, fileDeFiche(cle())); }
    int priorite() const { return prioriteDuGeste(prechargement); }
    std::optional<FicheSerie> executer(EnvironnementDeFond &env) const;
};

// The series' episodes as stored.
struct DemandeEpisodesEnBase {
    qint64 seriePk = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("episodes.base.") + QString::number(seriePk); }
    std::vector<Episode> executer(EnvironnementDeFond &env) const { return env.repo.episodes(seriePk); }
};

// Writes the episodes of the panel's series answer.
struct DemandeEcrireEpisodes {
    SeriesItem serie;
    QJsonObject recu;
    // The panel client did not understand one of its answers.
    bool reponseIncomprise = false;
    std::optional<int> attenteMs;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::gesteEtFond;
    QString file() const { return QStringLiteral("episodes.ecriture.") + QString::number(serie.id); }
    // It writes `watch` (progress gets its series): over the shadow copies of
    // the pending writes that update would be lost.
    bool sousLeCarnet() const { return false; }
    EpisodesRecus executer(EnvironnementDeFond &env) const;
};

// The item keys of the episodes among `episodes` that the profile has watched.
struct DemandeVusDesEpisodes {
    qint64 profileId = 0;
    std::vector<Episode> episodes;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("episodes.vus"); }
    QSet<QString> executer(EnvironnementDeFond &env) const;
};

// The source of a series, read from the database; nothing when it is gone.
// One queue per source, ahead of default-priority work.
struct DemandeSourceDeLaSerie {
    qint64 sourceId = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("source.") + QString::number(sourceId); }
    int priorite() const { return kPrioriteDuGeste; }
    std::optional<Source> executer(EnvironnementDeFond &env) const { return env.repo.sourceParId(sourceId); }
};

struct DemandeSimilairesFilms {
    VodItem film;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("fiche.similaires.films"); }
    std::vector<VodItem> executer(EnvironnementDeFond &env) const;
};

struct DemandeSimilairesSeries {
    SeriesItem serie;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("fiche.similaires.series"); }
    std::vector<SeriesItem> executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
