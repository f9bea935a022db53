#pragma once
// The background requests of the metadata cache. Each runs against the
// `TmdbClient` of the worker's environment, which reads and writes the
// worker's own connection. They read and write metadata tables only, so none
// runs over the copies of the viewing tables.
#include "data/fond/demande_de_fond.h"
#include "data/memoires/heros.h"
#include "data/metadata/tmdb_client.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace quelso {

// A title's cache row, for the interface client's enrichment.
struct DemandeLireFiche {
    QString itemType;
    QString groupKey;

    // Two reads of one title share a queue: the newer replaces a pending one.
    QString file() const { return QStringLiteral("tmdb.lire.") + itemType + QLatin1Char('.') + groupKey; }
    bool sousLeCarnet() const { return false; }
    FicheLue executer(EnvironnementDeFond &env) const { return env.tmdb.lireFichePourLeFond(itemType, groupKey); }
};

// A batch of record writes, in one transaction.
struct DemandeEcrireFiches {
    std::vector<EcritureDeFiche> lot;

    // One batch in flight at a time per client: the constant key never
    // replaces a batch.
    QString file() const { return QStringLiteral("tmdb.ecrire_fiches"); }
    bool sousLeCarnet() const { return false; }
    int executer(EnvironnementDeFond &env) const { return env.tmdb.ecrireFiches(lot); }
};

// Which of these titles have a matched record: "<item type>:<group key>".
struct DemandeClesEnCache {
    QMap<QString, QStringList> cles;

    QString file() const { return QStringLiteral("tmdb.cles_en_cache"); }
    bool sousLeCarnet() const { return false; }
    QSet<QString> executer(EnvironnementDeFond &env) const { return env.tmdb.clesEnCache(cles); }
};

// The visuals chosen from a title's images answer, written to its record.
struct DemandeAppliquerVisuels {
    AfficheARevoir affiche;
    QJsonObject corps;

    QString file() const { return QStringLiteral("tmdb.visuels.") + QString::number(affiche.rowid); }
    bool sousLeCarnet() const { return false; }
    bool executer(EnvironnementDeFond &env) const
    {
        env.tmdb.appliquerVisuels(affiche, corps);
        return true;
    }
};

// The next batch of records whose visuals the review goes through; one queue
// per backfill lane.
struct DemandeAffichesARevoir {
    int taille = TmdbClient::kTrancheDeRevue;
    int voie = 0;

    QString file() const { return QStringLiteral("tmdb.affiches_a_revoir.") + QString::number(voie); }
    bool sousLeCarnet() const { return false; }
    TrancheARevoir executer(EnvironnementDeFond &env) const { return env.tmdb.prochainesAffichesARevoir(taille); }
};

// The cached state of one season.
struct DemandeLireSaisonTmdb {
    qint64 id = 0;
    qint64 season = 0;

    QString file() const
    {
        return QStringLiteral("tmdb.saison.lire.") + QString::number(id) + QLatin1Char('.') + QString::number(season);
    }
    bool sousLeCarnet() const { return false; }
    EtatDeSaison executer(EnvironnementDeFond &env) const { return env.tmdb.lireSaison(id, season); }
};

// A season as fetched, stored in place of its rows; answers what was stored.
struct DemandeEcrireSaisonTmdb {
    qint64 id = 0;
    qint64 season = 0;
    QList<QJsonObject> episodes;
    qint64 at = 0;

    QString file() const
    {
        return QStringLiteral("tmdb.saison.ecrire.") + QString::number(id) + QLatin1Char('.') + QString::number(season);
    }
    bool sousLeCarnet() const { return false; }
    QMap<qint64, TmdbEpisode> executer(EnvironnementDeFond &env) const
    {
        env.tmdb.ecrireSaison(id, season, episodes, at);
        return env.tmdb.lireSaison(id, season).eps;
    }
};

// Marks a season that could not be fetched.
struct DemandeSentinelleSaisonTmdb {
    qint64 id = 0;
    qint64 season = 0;
    qint64 at = 0;

    QString file() const
    {
        return QStringLiteral("tmdb.saison.sentinelle.") + QString::number(id) + QLatin1Char('.') +
               QString::number(season);
    }
    bool sousLeCarnet() const { return false; }
    bool executer(EnvironnementDeFond &env) const
    {
        env.tmdb._writeSeasonSentinel(id, season, at);
        return true;
    }
};

// What a browse screen's hero banner shows of some titles.
struct FichesVitrine {
    QMap<QString, FaitsDeHeros> fiches;
    // Matched records only.
    QMap<QString, TmdbInfo> infos;
};

struct DemandeFichesVitrine {
    QString itemType;
    QStringList groupKeys;
    // Given by the sender ("vitrine." followed by the item type).
    QString cleDeFile;

    QString file() const { return cleDeFile; }
    bool sousLeCarnet() const { return false; }
    FichesVitrine executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
