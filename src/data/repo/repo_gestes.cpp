// The viewer's own writes: favourites added and removed (with the tombstones
// that carry a removal to other devices), items, episode lists and whole works
// marked watched or unwatched, progress reset, and items taken off the resume
// rail. Each is one deferred write that never replaces a pending one, so the
// writes of one item apply in the order they were made.
#include "core/db.h"
#include "data/carnet_visionnage.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quelso {

using repo_outils::kTypeGroupeFilm;
using repo_outils::kTypeGroupeSerie;

namespace {

qint64 maintenant()
{
    return maintenantLocal().toSecsSinceEpoch();
}

QString sep()
{
    return QStringLiteral("|");
}

// One write in order: never replaces a pending one.
void ecrireEnOrdre(TorvDb &db, const QString &cle, std::vector<EcritureSql> ecritures,
                   std::shared_ptr<const EtatDeGeste> etat, bool visionnage,
                   std::optional<QString> siSansEffet = std::nullopt)
{
    OptionsDeGeste options;
    options.remplacement = Remplacement::jamais;
    options.etat = std::move(etat);
    options.visionnage = visionnage;
    options.siSansEffet = std::move(siSansEffet);
    db.ecrireGeste(cle, std::move(ecritures), std::move(options));
}

const QString kRemiseAZero = QStringLiteral("UPDATE watch SET position_s = 0, duration_s = 0, updated_at = ?1 "
                                            "WHERE profile_id = ?2 AND item_type = ");

} // namespace

// ---- Favourites --------------------------------------------------------------------------

QString Repo::decalerParametres(const QString &condition)
{
    QString sortie;
    sortie.reserve(condition.size() + 8);
    int nus = 0;
    for (qsizetype i = 0; i < condition.size(); ++i) {
        const QChar c = condition.at(i);
        if (c != QLatin1Char('?')) {
            sortie.append(c);
            continue;
        }
        qsizetype fin = i + 1;
        while (fin < condition.size() && condition.at(fin).isDigit())
            ++fin;
        const int numero = fin > i + 1 ? condition.mid(i + 1, fin - i - 1).toInt() : ++nus;
        sortie.append(QLatin1Char('?') + QString::number(numero + 2));
        i = fin - 1;
    }
    return sortie;
}

std::vector<EcritureSql> Repo::retraitDeFavoris(qint64 profileId, const QString &condition,
                                                const Parametres &parametres)
{
    Parametres tombes{profileId, maintenant()};
    tombes.insert(tombes.end(), parametres.begin(), parametres.end());
    return {
        EcritureSql{QStringLiteral("INSERT OR REPLACE INTO sync_tombes(kind, profile, item_type, item_key, at) "
                                   "SELECT 'favorite', p.name, f.item_type, f.item_key, ?2 FROM favorites f "
                                   "JOIN profiles p ON p.id = ?1 WHERE ")
                        + decalerParametres(condition) + QLatin1Char(';'),
                    std::move(tombes)},
        EcritureSql{QStringLiteral("DELETE FROM favorites WHERE ") + condition + QLatin1Char(';'), parametres},
    };
}

void Repo::ajouterFavori(qint64 profileId, const QString &itemType, const QString &itemKey)
{
    ecrireEnOrdre(
        db_, cleFavori(profileId, itemType, itemKey),
        {EcritureSql{QStringLiteral("DELETE FROM sync_tombes WHERE kind = 'favorite' AND profile = (SELECT name FROM "
                                    "profiles WHERE id = ?) AND item_type = ? AND item_key = ?;"),
                     {profileId, itemType, itemKey}},
         EcritureSql{QStringLiteral("INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, added_at) "
                                    "VALUES (?, ?, ?, ?);"),
                     {profileId, itemType, itemKey, maintenant()}}},
        std::make_shared<EtatFavori>(true), false);
}

bool Repo::toggleFavorite(qint64 profileId, const QString &itemType, const QString &itemKey, bool estFavori)
{
    if (estFavori) {
        ecrireEnOrdre(db_, cleFavori(profileId, itemType, itemKey),
                      retraitDeFavoris(profileId,
                                       QStringLiteral("profile_id = ? AND item_type = ? AND item_key = ?"),
                                       {profileId, itemType, itemKey}),
                      std::make_shared<EtatFavori>(false), false);
        notifyWatch();
        return false;
    }
    ajouterFavori(profileId, itemType, itemKey);
    notifyWatch();
    return true;
}

void Repo::setMovieFavorite(qint64 profileId, const QString &groupKey, bool voulu)
{
    if (!voulu) {
        removeFromMyList(profileId, groupKey, std::nullopt);
        return;
    }
    ajouterFavori(profileId, kTypeGroupeFilm, groupKey);
    notifyWatch();
}

void Repo::removeFromMyList(qint64 profileId, const std::optional<QString> &movieGroup,
                            const std::optional<QString> &seriesGroup)
{
    if (movieGroup) {
        ecrireEnOrdre(db_, cleFavori(profileId, kTypeGroupeFilm, *movieGroup),
                      retraitDeFavoris(profileId,
                                       QStringLiteral("profile_id = ?1 AND ((item_type = 'vod_group' AND item_key = "
                                                      "?2) OR (item_type = 'vod' AND item_key IN (SELECT 'v:' || "
                                                      "stream_id FROM vod WHERE group_key = ?2)))"),
                                       {profileId, *movieGroup}),
                      std::make_shared<EtatFavori>(false), false);
    }
    if (seriesGroup) {
        ecrireEnOrdre(db_, cleFavori(profileId, kTypeGroupeSerie, *seriesGroup),
                      retraitDeFavoris(profileId,
                                       QStringLiteral("profile_id = ? AND item_type = 'series_group' AND item_key = ?"),
                                       {profileId, *seriesGroup}),
                      std::make_shared<EtatFavori>(false), false);
    }
    notifyWatch();
}

std::optional<bool> Repo::favoriAuCarnet(qint64 profileId, const QString &itemType, const QString &itemKey) const
{
    if (const auto *etat =
            dynamic_cast<const EtatFavori *>(db_.etatDuGeste(cleFavori(profileId, itemType, itemKey)).get()))
        return etat->favori;
    return std::nullopt;
}

std::vector<LigneSql> Repo::parGroupe(const std::vector<LigneSql> &lignes)
{
    std::vector<LigneSql> premieres;
    QSet<QString> vus;
    for (const LigneSql &l : lignes) {
        const QString cle = texteRequis(l, u"group_key");
        if (vus.contains(cle))
            continue;
        vus.insert(cle);
        premieres.push_back(l);
    }
    return premieres;
}

// ---- Watched marks ---------------------------------------------------------------------

QString Repo::finDeCoche(bool vu)
{
    return QStringLiteral(" ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET watched = excluded.watched, "
                          "updated_at = excluded.updated_at, series_group = COALESCE(excluded.series_group, "
                          "watch.series_group)")
           + (vu ? QString() : QStringLiteral(", position_s = 0, duration_s = 0")) + QLatin1Char(';');
}

void Repo::markWatched(qint64 profileId, const QString &itemType, const QString &itemKey, bool vu)
{
    ecrireEnOrdre(db_, QStringLiteral("vu|") + QString::number(profileId) + sep() + itemType + sep() + itemKey,
                  {EcritureSql{QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, "
                                              "duration_s, watched, updated_at) VALUES (?, ?, ?, 0, 0, ?, ?) ON "
                                              "CONFLICT(profile_id, item_type, item_key) DO UPDATE SET watched = "
                                              "excluded.watched, updated_at = excluded.updated_at;"),
                               {profileId, itemType, itemKey, vu ? 1 : 0, maintenant()}}},
                  std::make_shared<EffetCoche>(profileId, itemType, itemKey, vu), true);
    notifyWatch();
}

void Repo::markEpisodesWatched(qint64 profileId, const QStringList &episodeKeys,
                               const std::optional<QString> &seriesGroup, bool vu)
{
    if (episodeKeys.isEmpty())
        return;
    const qint64 t = maintenant();
    const QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(episodeKeys)).toJson(QJsonDocument::Compact));
    const QString cle = QStringLiteral("episodes|") + QString::number(profileId) + sep() + seriesGroup.value_or(QString())
                        + sep() + QString::number(t) + sep() + QString::number(episodeKeys.size());
    ecrireEnOrdre(db_, cle,
                  {EcritureSql{QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, "
                                              "duration_s, watched, updated_at, series_group) SELECT ?1, 'episode', "
                                              "value, 0, 0, ?2, ?3, ?4 FROM json_each(?5) WHERE true")
                                   + finDeCoche(vu),
                               {profileId, vu ? 1 : 0, t, seriesGroup, json}}},
                  std::make_shared<EffetCoches>(profileId, kTypeEpisode.toString(), vu,
                                                QSet<QString>(episodeKeys.begin(), episodeKeys.end()), std::nullopt),
                  true);
    notifyWatch();
}

void Repo::markWorkWatched(qint64 profileId, const QString &groupKey, bool estFilm, bool vu)
{
    const QString sql =
        estFilm ? QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                 "updated_at, series_group) SELECT DISTINCT ?1, 'vod', 'v:' || stream_id, 0, 0, ?2, "
                                 "?3, NULL FROM vod WHERE group_key = ?4")
                : QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                 "updated_at, series_group) SELECT DISTINCT ?1, 'episode', 'e:' || e.stream_id, 0, 0, "
                                 "?2, ?3, ?4 FROM episodes e JOIN series s ON s.id = e.series_pk WHERE s.group_key = "
                                 "?4");
    ecrireEnOrdre(db_,
                  QStringLiteral("oeuvre|") + QString::number(profileId) + sep()
                      + (estFilm ? QStringLiteral("film") : QStringLiteral("serie")) + sep() + groupKey,
                  {EcritureSql{sql + finDeCoche(vu), {profileId, vu ? 1 : 0, maintenant(), groupKey}}},
                  std::make_shared<EffetCoches>(profileId, estFilm ? kTypeFilm.toString() : kTypeEpisode.toString(),
                                                vu, QSet<QString>(), groupKey),
                  true);
    notifyWatch();
}

// ---- Progress reset and removal from the resume rail -------------------------------------

void Repo::clearProgress(qint64 profileId, const QString &itemType, const QString &itemKey)
{
    ecrireEnOrdre(db_, QStringLiteral("efface|") + QString::number(profileId) + sep() + itemType + sep() + itemKey,
                  {EcritureSql{kRemiseAZero + QStringLiteral("?3 AND item_key = ?4;"),
                               {maintenant(), profileId, itemType, itemKey}}},
                  std::make_shared<EffetEffacement>(profileId, itemType, itemKey), true);
    notifyWatch();
}

void Repo::hideFromResume(qint64 profileId, const QString &itemKey, const QString &itemType,
                          std::optional<qint64> seriesPk, const std::optional<QString> &seriesGroup)
{
    const std::optional<QString> groupe =
        seriesGroup && !seriesGroup->isEmpty() ? seriesGroup : std::optional<QString>();
    const qint64 t = maintenant();
    const QString enCours = QStringLiteral(" AND watched = 0 AND position_s > 0");
    std::vector<EcritureSql> ecritures;
    if (seriesPk) {
        ecritures.push_back(EcritureSql{kRemiseAZero + QStringLiteral("'episode'") + enCours
                                            + QStringLiteral(" AND series_group = COALESCE(?3, (SELECT group_key "
                                                             "FROM series WHERE id = ?4));"),
                                        {t, profileId, groupe, *seriesPk}});
        ecritures.push_back(EcritureSql{kRemiseAZero + QStringLiteral("'episode'") + enCours
                                            + QStringLiteral(" AND item_key IN (SELECT 'e:' || stream_id FROM "
                                                             "episodes WHERE series_pk = ?3);"),
                                        {t, profileId, *seriesPk}});
    }
    ecritures.push_back(EcritureSql{kRemiseAZero + QStringLiteral("?3 AND item_key = ?4") + enCours
                                        + QLatin1Char(';'),
                                    {t, profileId, itemType, itemKey}});

    const QString entree = QStringLiteral(", entree ") + itemType + QLatin1Char(':') + itemKey;
    const QString sansEffet =
        seriesPk ? QString(QStringLiteral("reprendre: retrait SANS EFFET (profil ") + QString::number(profileId)
                       + QStringLiteral(", serie ") + QString::number(*seriesPk) + QStringLiteral(", ancre ")
                       + groupe.value_or(QStringLiteral("AUCUNE")) + entree
                       + QStringLiteral(") - aucune ligne datee, rien ne partira aux autres appareils"))
                 : QString(QStringLiteral("reprendre: retrait SANS EFFET (profil ") + QString::number(profileId)
                           + entree + QLatin1Char(')'));
    QString cle = QStringLiteral("reprise|") + QString::number(profileId) + sep() + itemType + sep() + itemKey + sep()
                  + (seriesPk ? QString::number(*seriesPk) : QString()) + sep() + groupe.value_or(QString());
    ecrireEnOrdre(db_, cle, std::move(ecritures),
                  std::make_shared<EffetRetrait>(profileId, itemType, itemKey, seriesPk, groupe), true, sansEffet);
    notifyWatch();
}

// ---- Episode counts ----------------------------------------------------------------------

ComptesDeSerie comptesDesEpisodes(const std::vector<Episode> &episodes, const QSet<QString> &watchedKeys)
{
    ComptesDeSerie n;
    for (const Episode &e : episodes) {
        const bool reel = e.season > 0;
        const bool vu = watchedKeys.contains(QStringLiteral("e:") + e.streamId);
        ++n.connus;
        n.reels += reel ? 1 : 0;
        n.vus += vu ? 1 : 0;
        n.vusReels += reel && vu ? 1 : 0;
    }
    return n;
}

QString ComptesDeSerie::toString() const
{
    return QStringLiteral("ComptesDeSerie(%1/%2, réels %3/%4)").arg(vus).arg(connus).arg(vusReels).arg(reels);
}

} // namespace quelso
