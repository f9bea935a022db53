// The rails of the home screen, of the browse pages and of the profile gate's
// showcase: the editorial rails, the best-rated works, what is trending on
// live television now, the most watched channels, the landmarks of the latest
// additions, the new episodes of favourite series, the recent films with a
// backdrop and the still of an episode.
//
// Every value from the catalogue (ids, group keys, times) is bound; the SQL is
// made of the program's own texts only.
#include "core/regex_ecma.h"
#include "data/metadata/tmdb_info.h"
#include "data/naming.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QMap>

#include <algorithm>

namespace quelso {

using repo_outils::depuisLignes;
using repo_outils::entierDe;
using repo_outils::texteDe;

namespace {

// Rows read for a rail of ten works. The surplus is there because dedupRail merges the rows after
// the read: with 600 rows, ten works can still be found when each of them takes up to sixty rows.
constexpr int kLignesDuPalmares = 600;
constexpr int kOeuvresDuPalmares = 10;
// Oldest start accepted for a programme on air, in seconds (24 x 3600). A programme that began
// earlier is left out of the trending rail even if it is still running.
constexpr qint64 kJourS = 86400;
// Fourteen days in seconds (14 x 86400), the age up to which an episode counts as new.
constexpr qint64 kQuinzaineS = 1209600;
constexpr int kNouveauxEpisodesMax = 12;
constexpr int kLignesDesReperes = 200;
constexpr int kRecentsDeLaVitrine = 1500;
constexpr int kLignesDeLaVitrine = 40;
constexpr int kOeuvresDeLaVitrine = 10;
constexpr qint64 kMemoDesImagesMs = 30000;
// A channel without a number comes after every numbered one.
constexpr qint64 kSansNumero = qint64(1) << 31;

// Sports and event terms, whole phrases of the folded title, and their weight.
struct TermesPonderes {
    // Added once for each term of the group found in the title, however many times that term
    // occurs there.
    double poids;
    std::initializer_list<const char *> termes;
};
// The terms must be written as the cleaned title is: lower case, no accents, words parted by one
// space. A term with an accent or a hyphen could not match. Weights add up across terms, and a
// phrase also scores for the shorter terms inside it: "en direct" earns 1 for itself and 1 for
// "direct".
const TermesPonderes kTermes[] = {
    {5,
     {"coupe du monde", "world cup", "champions league", "ligue des champions", "finale", "final", "derby", "classico",
      "grand prix", "formule 1", "f1", "roland garros", "wimbledon", "ufc", "boxe", "boxing", "jeux olympiques",
      "olympic"}},
    {3,
     {"match", "ligue 1", "premier league", "liga", "serie a", "bundesliga", "europa", "tennis", "rugby", "basket", "nba",
      "football", "soccer"}},
    {1, {"en direct", "live", "direct"}},
};

// Compiled on the first call and shared afterwards. The class knows lower-case letters only, so
// the text has to be folded first, or its capitals would turn into spaces.
const RegexEcma &horsAlphanumerique()
{
    static const RegexEcma re(u"[^a-z0-9]+");
    return re;
}

// Whole words only: the 1 of "tf1" stays because no word boundary parts it from the letters, while
// the 2 of "sport 2" goes. For the same reason "4k" and "8k" need their own entries, as the plain
// number pattern cannot match a digit followed by a letter.
const RegexEcma &motsDeDeclinaison()
{
    static const RegexEcma re(u"\\b(fhd|uhd|hd|sd|4k|8k|fr|vip|only\\s*event|event|\\d+)\\b");
    return re;
}

// Folds an absent text and an empty one into a single case, so that callers have just isEmpty() to
// test.
QString nonVide(const std::optional<QString> &texte)
{
    return texte ? *texte : QString();
}

} // namespace

// ---- Editorial rails and best-rated works ------------------------------------------------

std::vector<EditorialRail<VodItem>> Repo::movieRails(std::optional<qint64> profileId)
{
    // The planning of rails is shared by films and series. This method supplies what differs for
    // films: the type, the reader of a rail's rows, the SQL alias that the conditions must use
    // and, below, the key that identifies a work.
    const PlanRangees<VodItem> plan = planRangees<VodItem>(
        QStringLiteral("movie"), profileId,
        [this](const QString &cle, const QString &condition, const Parametres &args, const OptionsDeRangee &options) {
            return movieRail(cle, condition, args, options);
        },
        QStringLiteral("v"));
    return materialiser<VodItem>(plan, [](const VodItem &f) { return f.groupKey; });
}

std::vector<EditorialRail<SeriesItem>> Repo::seriesRails(std::optional<qint64> profileId)
{
    // Same path as movieRails, with the series' type, row reader, alias and group key. The alias
    // has to stay in step with the one used in the rail's SQL.
    const PlanRangees<SeriesItem> plan = planRangees<SeriesItem>(
        QStringLiteral("tv"), profileId,
        [this](const QString &cle, const QString &condition, const Parametres &args, const OptionsDeRangee &options) {
            return seriesRail(cle, condition, args, options);
        },
        QStringLiteral("s"));
    return materialiser<SeriesItem>(plan, [](const SeriesItem &s) { return s.groupKey; });
}

std::vector<VodItem> Repo::topMovies()
{
    // The test on the rating also drops rows whose rating is NULL, since a comparison with NULL is
    // not true in SQL. Among equal ratings the latest addition comes first, which also decides
    // which rows fit under the limit.
    const QString sql = QStringLiteral("SELECT v.* FROM vod v WHERE v.rating > 0 AND ") + notHidden(Genre::vod, QStringLiteral("v"))
                        + QStringLiteral(" ORDER BY v.rating DESC, v.added_ts DESC LIMIT ")
                        + QString::number(kLignesDuPalmares) + QLatin1Char(';');
    // The rows are merged into works before the overlay, so that the overlay handles the ten works
    // kept at most and not the 600 rows read.
    std::vector<VodItem> films = depuisLignes<VodItem>(
        dedupRail(railRows(QStringLiteral("topMovies:10"), sql), QStringLiteral("movie"), kOeuvresDuPalmares));
    return overlayVod(films);
}

std::vector<SeriesItem> Repo::topSeries()
{
    const QString sql = QStringLiteral("SELECT s.* FROM series s WHERE s.rating > 0 AND ")
                        + notHidden(Genre::series, QStringLiteral("s"))
                        + QStringLiteral(" ORDER BY s.rating DESC, s.added_ts DESC LIMIT ")
                        + QString::number(kLignesDuPalmares) + QLatin1Char(';');
    std::vector<SeriesItem> series = depuisLignes<SeriesItem>(
        dedupRail(railRows(QStringLiteral("topSeries:10"), sql), QStringLiteral("tv"), kOeuvresDuPalmares));
    return overlaySeries(series);
}

// ---- Trending on live television --------------------------------------------------------

double Repo::trendingScore(const std::optional<QString> &categorie, qint64 maintenant, qint64 debut, qint64 fin,
                           const QString &titre)
{
    // Every run of other characters becomes one space and the text is padded at both ends, so a
    // term searched with a space on each side matches whole words, even first or last. "Ligue 1 :
    // Lyon - Nice" becomes " ligue 1 lyon nice " and contains " ligue 1 ".
    const QString texte =
        QLatin1Char(' ') + horsAlphanumerique().remplacerTout(foldForSearch(titre), u" ").trimmed() + QLatin1Char(' ');
    double score = 0;
    // All the groups are searched and their weights summed: "Finale Roland Garros" finds two terms
    // of weight 5 and scores 10, and "Tennis live" scores 3 + 1 = 4.
    for (const TermesPonderes &groupe : kTermes) {
        for (const char *terme : groupe.termes) {
            if (texte.contains(QLatin1Char(' ') + QLatin1String(terme) + QLatin1Char(' ')))
                score += groupe.poids;
        }
    }
    // The category can only raise a score that the title has already earned. An ordinary programme
    // on a sports channel gets nothing from it, otherwise the whole category would enter the rail.
    if (score > 0 && categorie && foldForSearch(*categorie).contains(QLatin1String("sport")))
        score += 0.5;
    // Evening bonus, given without any matching term: longer than 80 minutes, begun less than 30
    // minutes ago, with a local start hour of 20 or 21. A programme from 20:50 to 22:40 (6600 s)
    // seen at 21:05 (900 s in) scores 0.5, enough to pass the filter of trendingOnTv.
    if (fin - debut > 4800 && maintenant - debut < 1800) {
        const int heure = QDateTime::fromSecsSinceEpoch(debut).time().hour();
        if (heure == 20 || heure == 21)
            score += 0.5;
    }
    return score;
}

QString Repo::nomDeBaseDeChaine(const QString &nom)
{
    // The removed words leave spaces behind, hence the collapse and the trim: "TF1 HD" and "TF1
    // FHD" both end as "tf1". A name made of nothing but such words gives an empty result, which
    // the caller must not take for a family.
    return trimEcma(reduireBlancsEcma(motsDeDeclinaison().remplacerTout(foldForSearch(nom), u" "))).toString();
}

std::vector<TendanceDuDirect> Repo::trendingOnTv()
{
    const qint64 maintenant = maintenantLocal().toSecsSinceEpoch();
    syncMemos();
    // Division rounded down for negative times too, where C++ rounds towards zero: -1 gives (-1 -
    // 59) / 60 = -1, not 0, so minute 0 keeps its sixty seconds.
    const qint64 minute = maintenant >= 0 ? maintenant / 60 : (maintenant - 59) / 60;
    // What is on air changes with the clock and not just with the catalogue, so the memo also
    // expires at each change of minute. Calls at 20:59:58 and 21:00:01 both run the query.
    if (minute != minuteTendances_) {
        memos_.tendances.clear();
        minuteTendances_ = minute;
    }
    if (const auto it = memos_.tendances.constFind(kTendancesMax); it != memos_.tendances.constEnd())
        return *it;

    // The guide's channel ids are matched ignoring case. The channels lead
    // the join (CROSS JOIN fixes the order): each one then reaches its
    // programmes through the NOCASE index of `epg` on (channel_id, start_ts).
    // Led by the guide, the planner would scan every channel of the source
    // for each programme on air.
    const QString sql =
        QStringLiteral("SELECT l.*, e.title AS programme_titre, e.start_ts AS programme_debut, e.stop_ts AS "
                       "programme_fin, c.name AS categorie_nom FROM live_channels l CROSS JOIN epg e ON e.source_id = "
                       "l.source_id AND e.channel_id = l.epg_id COLLATE NOCASE LEFT JOIN categories c ON c.kind = "
                       "'live' AND c.source_id = l.source_id AND c.cat_id = l.cat_id WHERE ")
        + notHidden(Genre::live, QStringLiteral("l"))
        + QStringLiteral(" AND e.start_ts > ?1 AND e.start_ts <= ?2 AND e.stop_ts > ?2;");
    // The first value is the oldest start accepted, the second the present time, which the SQL
    // uses twice: the programme has started and has not ended. One ending exactly now is already
    // out. A channel without a known category still comes through, thanks to the LEFT JOIN.
    const std::vector<LigneSql> lignes = lire(sql, {maintenant - kJourS, maintenant});

    // The best programme of each channel, channels in the order first met.
    std::vector<TendanceDuDirect> entrees;
    // Channel id to position in entrees. A position stays valid when the vector grows, whereas a
    // pointer or an iterator would not.
    QHash<qint64, std::size_t> parChaine;
    for (const LigneSql &l : lignes) {
        const QString titre = nonVide(texteDe(l, QStringLiteral("programme_titre")));
        const double score = trendingScore(texteDe(l, QStringLiteral("categorie_nom")), maintenant,
                                           entierDe(l, QStringLiteral("programme_debut")).value_or(0),
                                           entierDe(l, QStringLiteral("programme_fin")).value_or(0), titre);
        if (score <= 0)
            continue;
        Channel chaine = Channel::fromRow(l);
        if (isSeparatorChannelName(chaine.name))
            continue;
        const auto it = parChaine.constFind(chaine.id);
        // A channel may have several matching guide rows, for instance when programmes overlap. A
        // later row replaces the stored one only with a strictly higher score, so the first met
        // wins a tie.
        if (it == parChaine.constEnd()) {
            parChaine.insert(chaine.id, entrees.size());
            entrees.push_back(TendanceDuDirect{std::move(chaine), titre, score});
        } else if (score > entrees[*it].score) {
            entrees[*it] = TendanceDuDirect{std::move(chaine), titre, score};
        }
    }
    // Best score first, then the lowest channel number. The sort is stable, so entries equal on
    // both counts keep the order in which they were met.
    std::stable_sort(entrees.begin(), entrees.end(), [](const TendanceDuDirect &a, const TendanceDuDirect &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.channel.num.value_or(kSansNumero) < b.channel.num.value_or(kSansNumero);
    });

    // One entry per programme and per channel family ("Canal HD", "Canal FHD").
    std::vector<TendanceDuDirect> gardees;
    QSet<QString> programmes;
    QSet<QString> bases;
    for (TendanceDuDirect &e : entrees) {
        // The entries come best first, so whatever is skipped below as a duplicate ranks no higher
        // than the one it duplicates, and the loop can stop as soon as the rail is full.
        if (qsizetype(gardees.size()) >= kTendancesMax)
            break;
        const QString programme = foldForSearch(e.programme.trimmed());
        const QString base = nomDeBaseDeChaine(e.channel.name);
        // Either repeat is enough to skip an entry: the same title on another channel, or another
        // channel of the same family showing something else. An empty base is exempt, or unrelated
        // channels with such names would exclude one another. Programmes without a title share one
        // key, so at most one is kept.
        if (programmes.contains(programme) || (!base.isEmpty() && bases.contains(base)))
            continue;
        programmes.insert(programme);
        if (!base.isEmpty())
            bases.insert(base);
        gardees.push_back(std::move(e));
    }
    // An empty result is stored as well, so a quiet minute does not repeat the join at each call.
    memos_.tendances.insert(kTendancesMax, gardees);
    return gardees;
}

// ---- Most watched channels ------------------------------------------------------------------

std::vector<Channel> Repo::mostWatchedChannels(std::optional<qint64> profileId)
{
    if (!profileId)
        return {};
    // Ranks the plays counted by bumpLivePlayCount, the latest play deciding between equal counts.
    // The limit applies before the channels are looked up, so the result is shorter than eight
    // when some of them no longer exist.
    const std::vector<LigneSql> lignes = lire(
        QStringLiteral("SELECT item_key, MAX(play_count) AS lectures, MAX(updated_at) AS dernier FROM watch WHERE "
                       "profile_id = ? AND item_type = 'live' AND play_count > 0 GROUP BY item_key ORDER BY lectures "
                       "DESC, dernier DESC LIMIT 8;"),
        {*profileId});
    QStringList cles;
    for (const LigneSql &l : lignes) {
        if (const std::optional<QString> cle = texteDe(l, QStringLiteral("item_key")))
            cles.append(*cle);
    }
    const QHash<QString, LigneSql> parFlux = rowsByStream(QStringLiteral("live_channels"), cles);
    std::vector<Channel> chaines;
    // Walks the keys and not the hash, because a QHash has no useful order and the keys carry the
    // ranking.
    for (const QString &cle : cles) {
        const std::optional<QString> flux = streamOfKey(cle);
        if (!flux)
            continue;
        if (const auto it = parFlux.constFind(*flux); it != parFlux.constEnd())
            chaines.push_back(Channel::fromRow(*it));
    }
    return chaines;
}

// ---- Landmarks of the latest additions -----------------------------------------------------

ReperesDesAjouts Repo::reperesDesDerniersAjouts()
{
    // The column work_added_ts is named in the SQL only when aNouveaute() allows it; otherwise the
    // date of the row itself gives the order.
    const QString ordre = aNouveaute() ? QStringLiteral("v.work_added_ts DESC") : QStringLiteral("v.added_ts DESC");
    const QString sql = QStringLiteral("SELECT v.year, v.version_label FROM vod v WHERE ") + notHidden(Genre::vod, QStringLiteral("v"))
                        + QStringLiteral(" ORDER BY ") + ordre + QStringLiteral(" LIMIT ")
                        + QString::number(kLignesDesReperes) + QLatin1Char(';');
    const std::vector<LigneSql> lignes = railRows(QStringLiteral("reperes:200"), sql);
    if (lignes.empty())
        return {};

    ReperesDesAjouts reperes;
    std::vector<qint64> annees;
    QStringList ordreDesEtiquettes;
    QHash<QString, qsizetype> comptes;
    for (const LigneSql &l : lignes) {
        if (const std::optional<qint64> annee = entierDe(l, QStringLiteral("year")))
            annees.push_back(*annee);
        const QString etiquette = nonVide(texteDe(l, QStringLiteral("version_label")));
        if (etiquette.isEmpty())
            continue;
        // The first part of the label stands for the row: "VF · 1080p" counts as "VF", and a label
        // without the separator counts whole.
        const QString premiere = etiquette.section(QStringLiteral(" · "), 0, 0).trimmed();
        if (premiere.isEmpty())
            continue;
        // The order of first appearance is noted apart, as the hash does not keep it. The test
        // must come before the increment, which creates the entry.
        if (!comptes.contains(premiere))
            ordreDesEtiquettes.append(premiere);
        ++comptes[premiere];
    }
    if (!annees.empty()) {
        std::sort(annees.begin(), annees.end());
        // The year a quarter of the way up the sorted list: index 50 of 200 years, index 0 when
        // there are fewer than four. Rows without a year do not take part, and the index stays in
        // range because the list is not empty.
        reperes.annee = annees[annees.size() / 4];
    }
    qsizetype meilleur = 0;
    QString dominante;
    for (const QString &etiquette : ordreDesEtiquettes) {
        if (comptes.value(etiquette) > meilleur) {
            meilleur = comptes.value(etiquette);
            dominante = etiquette;
        }
    }
    // A strict majority of all the rows read, unlabelled ones included: out of 200 rows, 100 are
    // not enough and 101 are. Two labels cannot both pass, so ties in the loop above have no
    // effect on the result.
    if (meilleur * 2 > qsizetype(lignes.size()))
        reperes.etiquette = dominante;
    return reperes;
}

// ---- New episodes of favourite series ------------------------------------------------------

std::vector<NouvelEpisode> Repo::newEpisodesForFavorites(qint64 profileId)
{
    const qint64 depuis = maintenantLocal().toSecsSinceEpoch() - kQuinzaineS;
    // Favourites are stored by group key, and several series rows can share one group. The join
    // therefore brings the recent episodes of all of them, which the loop below reduces to one per
    // group.
    const std::vector<LigneSql> lignes = lire(
        QStringLiteral("SELECT e.*, s.group_key AS serie_groupe FROM favorites f JOIN series s ON s.group_key = "
                       "f.item_key JOIN episodes e ON e.series_pk = s.id WHERE f.profile_id = ? AND f.item_type = "
                       "'series_group' AND e.added_ts >= ?;"),
        {profileId, depuis});
    if (lignes.empty())
        return {};

    // The newest episode of each series group, the first met on equal times.
    std::vector<const LigneSql *> gardees;
    QHash<QString, std::size_t> parGroupe;
    for (const LigneSql &l : lignes) {
        const QString groupe = nonVide(texteDe(l, QStringLiteral("serie_groupe")));
        const qint64 ajout = entierDe(l, QStringLiteral("added_ts")).value_or(0);
        const auto it = parGroupe.constFind(groupe);
        if (it == parGroupe.constEnd()) {
            parGroupe.insert(groupe, gardees.size());
            // Pointers into lignes, which is const and lives until the method returns. Changing or
            // moving that vector before the last loop would leave them dangling.
            gardees.push_back(&l);
        } else if (ajout > entierDe(*gardees[*it], QStringLiteral("added_ts")).value_or(0)) {
            gardees[*it] = &l;
        }
    }
    // The sort has to come before the cut to twelve, otherwise the cut would keep the first groups
    // met rather than the newest episodes.
    std::stable_sort(gardees.begin(), gardees.end(), [](const LigneSql *a, const LigneSql *b) {
        return entierDe(*a, QStringLiteral("added_ts")).value_or(0) > entierDe(*b, QStringLiteral("added_ts")).value_or(0);
    });
    if (gardees.size() > std::size_t(kNouveauxEpisodesMax))
        gardees.resize(kNouveauxEpisodesMax);

    std::vector<qint64> pks;
    for (const LigneSql *l : gardees)
        pks.push_back(entierDe(*l, QStringLiteral("series_pk")).value_or(0));
    // The series are loaded in one call, put in a list for the overlay, then indexed again by id.
    // The hash loses the order, which the last loop takes back from gardees.
    const QHash<qint64, SeriesItem> trouvees = seriesByPks(pks);
    std::vector<SeriesItem> series;
    for (const SeriesItem &s : trouvees)
        series.push_back(s);
    overlaySeries(series);
    QHash<qint64, SeriesItem> habillees;
    for (SeriesItem &s : series)
        habillees.insert(s.id, std::move(s));

    std::vector<NouvelEpisode> nouveaux;
    for (const LigneSql *l : gardees) {
        const auto it = habillees.constFind(entierDe(*l, QStringLiteral("series_pk")).value_or(0));
        // An episode whose series was not found is left out, so the rail may hold fewer than
        // twelve entries.
        if (it != habillees.constEnd())
            nouveaux.push_back(NouvelEpisode{Episode::fromRow(*l), *it});
    }
    return nouveaux;
}

// ---- Showcase of new films ---------------------------------------------------------------------

std::vector<VodItem> Repo::nouveautesVitrine(bool enfantsSeulement)
{
    // The inner query first narrows the table to the 1500 newest visible films, and the backdrop
    // and children's conditions test only those. An older film is not reached even if fewer than
    // ten qualify. EXISTS, unlike a join, cannot repeat a film that has several cache rows.
    QString sql = QStringLiteral("SELECT v.* FROM (SELECT recents.* FROM vod recents WHERE ")
                  + notHidden(Genre::vod, QStringLiteral("recents")) + QStringLiteral(" ORDER BY recents.added_ts DESC LIMIT ")
                  + QString::number(kRecentsDeLaVitrine)
                  + QStringLiteral(") v WHERE EXISTS (SELECT 1 FROM tmdb_cache t WHERE t.item_type = 'movie' AND "
                                   "t.group_key = v.group_key AND t.backdrop IS NOT NULL AND t.backdrop <> '')");
    if (enfantsSeulement)
        sql += QStringLiteral(" AND ") + kidsOnly(Genre::vod, QStringLiteral("v"));
    // The order is stated again because SQL does not promise that the order of a subquery survives
    // outside it, and this second limit depends on it.
    sql += QStringLiteral(" ORDER BY v.added_ts DESC LIMIT ") + QString::number(kLignesDeLaVitrine) + QLatin1Char(';');
    std::vector<VodItem> films =
        depuisLignes<VodItem>(dedupRail(lire(sql), QStringLiteral("movie"), kOeuvresDeLaVitrine));
    return overlayVod(films);
}

// ---- Episode still ----------------------------------------------------------------------------

std::optional<QString> Repo::episodeStill(const SeriesItem &serie, const Episode &episode)
{
    // The whole memo expires at once, 30 seconds after it was last emptied, and not entry by
    // entry: an image stored at second 29 is kept for about one second.
    if (!chronoImagesEpisodes_ || chronoImagesEpisodes_->ecouleMs() > kMemoDesImagesMs) {
        memoImagesEpisodes_.clear();
        chronoImagesEpisodes_.emplace();
    }
    const QString cle = serie.groupKey + QLatin1Char('|') + QString::number(episode.id);
    if (const auto it = memoImagesEpisodes_.constFind(cle); it != memoImagesEpisodes_.constEnd())
        return *it;

    const auto calculer = [&]() -> std::optional<QString> {
        // The still is sought in three steps: the same episode number at TMDB, then the number
        // shifted to TMDB's numbering, then the still given by the episode itself. Without a TMDB
        // id for the group, the last step alone remains.
        const std::vector<LigneSql> fiche =
            lire(QStringLiteral("SELECT tmdb_id FROM tmdb_cache WHERE item_type = 'tv' AND group_key = ? AND tmdb_id "
                                "IS NOT NULL LIMIT 1;"),
                 {serie.groupKey});
        const std::optional<qint64> tmdbId = fiche.empty() ? std::nullopt : entierDe(fiche.front(), QStringLiteral("tmdb_id"));
        if (tmdbId) {
            // Episode number -> still path; the season sentinel (-1) is left out.
            QMap<qint64, QString> images;
            for (const LigneSql &l :
                 lire(QStringLiteral("SELECT episode, still FROM tmdb_episodes WHERE tmdb_id = ? AND season = ? AND "
                                     "episode >= 0 AND still IS NOT NULL AND still <> '';"),
                      {*tmdbId, episode.season})) {
                const std::optional<qint64> n = entierDe(l, QStringLiteral("episode"));
                const std::optional<QString> still = texteDe(l, QStringLiteral("still"));
                if (n && still)
                    images.insert(*n, *still);
            }
            if (!images.isEmpty()) {
                if (const auto it = images.constFind(episode.episode); it != images.constEnd())
                    return tmdbImageUrl(*it, u"w300");
                // The provider may number a season on from the previous ones.
                const std::vector<LigneSql> bas =
                    lire(QStringLiteral("SELECT MIN(episode) AS bas FROM episodes WHERE series_pk = ? AND season = ?;"),
                         {serie.id, episode.season});
                // MIN without a matching row still returns one row, holding NULL. The value itself
                // must therefore be tested, not just the presence of a row.
                if (const std::optional<qint64> basFournisseur =
                        bas.empty() ? std::nullopt : entierDe(bas.front(), QStringLiteral("bas"))) {
                    // Moves the number from the provider's scale to TMDB's. If the provider's
                    // season starts at 13 and the lowest number with a still is 1, episode 15
                    // becomes 15 + 1 - 13 = 3. This needs the sorted QMap, whose first key is the
                    // smallest number.
                    const qint64 aligne = episode.episode + images.firstKey() - *basFournisseur;
                    if (const auto it = images.constFind(aligne); it != images.constEnd())
                        return tmdbImageUrl(*it, u"w300");
                }
            }
        }
        if (episode.still && !episode.still->isEmpty())
            return *episode.still;
        return std::nullopt;
    };
    const std::optional<QString> image = calculer();
    // The absence of an image is remembered too: the memo holds an optional, so an empty one
    // counts as a hit and spares the queries until the memo expires.
    memoImagesEpisodes_.insert(cle, image);
    return image;
}

} // namespace quelso
