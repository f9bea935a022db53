/*
 * Finds the skip times of one episode from the local caches first, then from public services.
 * `forEpisode` drives the lookup: it reads all the cached facts at once through `lireLesCaches`,
 * returns a fresh row straight away, tries AniSkip for anime and falls back to IntroDB. The
 * network steps work on that first snapshot and write their results back, definite absences
 * included, so that the same question is not asked again for 30 days. A failed request writes
 * nothing, so the next lookup tries again.
 */
#include "data/skip_times.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/service_de_compte.h"
#include "data/etat/entrees.h"
#include "data/fond/executeur_de_fond.h"
#include "data/metadata/tmdb_client.h"
#include "data/naming.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <set>

namespace quelso {

namespace {

// Takes JSON numbers alone: a time sent as text, such as "12.5", counts as unknown, like a missing
// one.
std::optional<double> reelDe(const QJsonValue &v)
{
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

// A row with none of the four times is still a valid cache entry: it records that a service was
// asked and had nothing.
bool vide(const TempsDeSaut &t) { return !t.opStart && !t.opEnd && !t.edStart && !t.edEnd; }

// An absent text is treated like a blank one, which lets `_isAnime` test for "unknown" with
// isEmpty().
QString plie(const std::optional<QString> &texte) { return foldForSearch(texte.value_or(QString()).trimmed()); }

// The status of a refused answer, when the failure is one.
std::optional<int> statutDe(const std::exception &e)
{
    // Any other exception gives none, which differs from every status, so the comparison with 404
    // in `_demanderSauts` is simply false for it.
    if (const auto *http = dynamic_cast<const ErreurHttp *>(&e))
        return http->statut();
    return std::nullopt;
}

OptionsHttp optionsDesSauts()
{
    OptionsHttp o;
    o.delaiConnexion = SkipTimesService::kDelaiConnexion;
    o.delaiReception = SkipTimesService::kDelaiReception;
    return o;
}

// Replaces the whole row: a new answer without an ending also erases the ending stored before, and
// `fetched_at` restarts the 30 days.
const QString kEcrireSaut = QStringLiteral(
    "INSERT OR REPLACE INTO skip_times (series_pk, season, episode, op_start, op_end, ed_start, ed_end, fetched_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?);");
// On an existing row `abs_base` and the IMDb columns are left alone. The two halves of `mal_map`
// are refreshed separately and must not overwrite each other.
const QString kEcrireMal = QStringLiteral(
    "INSERT INTO mal_map(series_pk, mal_id, abs_base, fetched_at) VALUES (?, ?, ?, ?) ON CONFLICT(series_pk) DO "
    "UPDATE SET mal_id = excluded.mal_id, fetched_at = excluded.fetched_at;");
// A row created here gets `fetched_at` 0, so its MyAnimeList half reads as stale and `_resolveMal`
// still searches. On an existing row only the two IMDb columns change.
const QString kEcrireImdb = QStringLiteral(
    "INSERT INTO mal_map(series_pk, mal_id, abs_base, fetched_at, imdb_id, imdb_checked_at) VALUES (?, NULL, 0, 0, "
    "?, ?) ON CONFLICT(series_pk) DO UPDATE SET imdb_id = excluded.imdb_id, imdb_checked_at = "
    "excluded.imdb_checked_at;");

} // namespace

SkipTimesService::SkipTimesService(TorvDb &db_, ExecuteurDeFond *executeur_, FournisseurDeContexte contexte_,
                                   AdressesDesSauts adresses, const QString &relais)
    : db(db_), executeur(executeur_), contexte(std::move(contexte_)), reseau(optionsDesSauts()),
      adresses_(std::move(adresses)), relais_(relais)
{
}

// ---- Lookup -----------------------------------------------------------------------------

QCoro::Task<std::optional<TempsDeSaut>> SkipTimesService::forEpisode(Episode episode, SeriesItem series)
{
    try {
        // Read once, so that the freshness tests and the rows written during this lookup share the
        // same instant.
        const qint64 now = maintenantLocal().toSecsSinceEpoch();
        QCoro::Task<std::optional<CachesDesSauts>> lecture = _lire(series, episode);
        const std::optional<CachesDesSauts> caches = co_await lecture;
        // Without caches, from a background request that brought no result, the lookup ends here
        // and no service is asked.
        if (!caches)
            co_return std::nullopt;
        // A fresh row settles the matter even when its times are all null: `_rowToTimes` then
        // gives none and the services are left alone. A row 29 days old is served; at exactly
        // 2,592,000 s it is stale.
        if (caches->ligne && now - caches->ligne->valeur(QStringLiteral("fetched_at")).entierSouple() < kFraicheurS)
            co_return _rowToTimes(caches->ligne);

        std::optional<TempsDeSaut> temps;
        if (_isAnime(caches->lite)) {
            QCoro::Task<std::optional<MalRow>> resolution = _resolveMal(series, caches->lite.title, now, caches->mal);
            const std::optional<MalRow> mal = co_await resolution;
            if (mal && mal->malId) {
                // AniSkip counts through all seasons. For season 2, episode 3, a TMDB number of 15
                // is greater than 3 and is used as it is. With a TMDB number of 3, or none, the
                // stored base is added instead: 3 + 12 = 15.
                const qint64 absolu = caches->alignement && *caches->alignement > episode.episode
                                          ? *caches->alignement
                                          : episode.episode + mal->absBase;
                // Both numbers are passed: the absolute one goes into the request, the panel's own
                // one keys the `skip_times` row.
                QCoro::Task<std::optional<TempsDeSaut>> aniskip =
                    _fetchSkipTimes(absolu, episode.episode, *mal->malId, now, episode.season, series.id, caches->ligne);
                temps = co_await aniskip;
            }
        }
        // Reached by series that are not anime, and by anime with no MyAnimeList id or no usable
        // AniSkip answer. When AniSkip fails but a stale row has times, those times are already in
        // `temps` and IntroDB is not asked.
        if (!temps) {
            QCoro::Task<std::optional<QString>> imdb = _resolveImdb(series, caches->lite.tmdbId, now, caches->imdb);
            const std::optional<QString> imdbId = co_await imdb;
            if (imdbId) {
                QCoro::Task<std::optional<TempsDeSaut>> introdb =
                    _fetchIntroDb(episode.episode, *imdbId, now, episode.season, series.id, caches->ligne);
                temps = co_await introdb;
            }
        }
        // Covers the paths that never reached a service, for instance when no IMDb id is known:
        // the stale row read at the start is better than nothing.
        if (!temps)
            temps = _rowToTimes(caches->ligne);
        co_return temps;
    } catch (...) {
        // Swallows everything, cache read errors included: for the player, a failed lookup looks
        // the same as an episode without known times.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<CachesDesSauts>> SkipTimesService::_lire(SeriesItem series, Episode episode)
{
    // Both are needed to send the request away. The worker ends up in the same `lireLesCaches`, so
    // the two branches apply the same rules.
    if (executeur && contexte) {
        QFuture<std::optional<CachesDesSauts>> demande =
            executeur->demander(DemandeLectureDesSauts{std::move(series), std::move(episode)}, contexte());
        co_return co_await demande;
    }
    co_return lireLesCaches(series, episode);
}

// ---- Rules ------------------------------------------------------------------------------

bool SkipTimesService::_isAnime(const FicheTmdbLegere &lite)
{
    // Country and language outrank the genre, and either one is enough: "France" with language
    // "ja" is anime.
    const QString pays = plie(lite.country);
    const QString langue = plie(lite.lang);
    if (pays == u"japon" || pays == u"japan" || pays == u"jp")
        return true;
    if (langue == u"japonais" || langue == u"japanese" || langue == u"ja")
        return true;
    // A known origin that is not Japanese settles it, so a cartoon with country "US" is not anime
    // despite its genre. The genre is consulted only when both facts are missing.
    if (!pays.isEmpty() || !langue.isEmpty())
        return false;
    return std::any_of(lite.genres.cbegin(), lite.genres.cend(),
                       [](const QString &g) { return foldForSearch(g.trimmed()) == u"animation"; });
}

QSet<QString> SkipTimesService::_bigrams(const QString &texte)
{
    // A set, so repeated pairs count once: "abab" gives {ab, ba}. A text shorter than two
    // characters gives an empty set.
    QSet<QString> paires;
    for (qsizetype i = 0; i + 1 < texte.size(); ++i)
        paires.insert(texte.mid(i, 2));
    return paires;
}

double SkipTimesService::_similarity(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    // Must come before the pairs: two identical one-character titles have no pairs and would
    // otherwise score 0.
    if (a == b)
        return 1;
    const QSet<QString> pa = _bigrams(a);
    const QSet<QString> pb = _bigrams(b);
    if (pa.isEmpty() || pb.isEmpty())
        return 0;
    // intersect() changes the set it is called on, so it works on a copy; `pa` is still needed
    // whole for the denominator.
    const qsizetype communs = QSet<QString>(pa).intersect(pb).size();
    // Twice the shared pairs over the sum of both sets, from 0 to 1. "naruto" has 5 pairs, "naruto
    // x" has 7 and they share 5: 10 / 12, about 0.83.
    return 2.0 * static_cast<double>(communs) / static_cast<double>(pa.size() + pb.size());
}

std::optional<TempsDeSaut> SkipTimesService::_rowToTimes(const std::optional<LigneSql> &ligne)
{
    if (!ligne)
        return std::nullopt;
    // Whole seconds may come back from the database as an integer, so both numeric types are
    // accepted; null or text means unknown.
    const auto lireReel = [&](const QString &colonne) -> std::optional<double> {
        const ValeurSql v = ligne->valeur(QStringView(colonne));
        if (v.type() == ValeurSql::Type::Reel)
            return v.reel();
        if (v.type() == ValeurSql::Type::Entier)
            return static_cast<double>(v.entier());
        return std::nullopt;
    };
    TempsDeSaut t{lireReel(QStringLiteral("op_start")), lireReel(QStringLiteral("op_end")),
                  lireReel(QStringLiteral("ed_start")), lireReel(QStringLiteral("ed_end"))};
    // This is how a stored "nothing found" row turns back into no answer.
    if (vide(t))
        return std::nullopt;
    return t;
}

std::optional<qint64> SkipTimesService::_tmdbAlignedEpisode(std::optional<qint64> tmdbId, const SeriesItem &series,
                                                            const Episode &episode)
{
    // Finds the shift between the panel's numbering of a season and TMDB's, then applies it to the
    // episode. Panel 1 to 12 against TMDB 13 to 24 gives a shift of 12, so episode 3 becomes 15.
    // Without a TMDB id, or with no episodes on either side, there is no alignment.
    if (!tmdbId)
        return std::nullopt;
    std::set<qint64> tmdb;
    for (const LigneSql &l :
         db.connexion().lire(QStringLiteral("SELECT episode FROM tmdb_episodes WHERE tmdb_id = ? AND season = ? AND "
                                            "episode >= 0;"),
                             {*tmdbId, episode.season}))
        tmdb.insert(l[0].entierSouple());
    if (tmdb.empty())
        return std::nullopt;
    std::vector<qint64> panel;
    for (const LigneSql &l : db.connexion().lire(
             QStringLiteral("SELECT episode FROM episodes WHERE series_pk = ? AND season = ?;"), {series.id, episode.season}))
        panel.push_back(l[0].entierSouple());
    if (panel.empty())
        return std::nullopt;
    // front() and back() below must be the lowest and highest panel numbers; the query sets no
    // order.
    std::sort(panel.begin(), panel.end());
    // Three candidate shifts: none, first episode on first, last on last. The last one helps when
    // the panel lacks the beginning of the season; equal shifts are tried once.
    std::vector<qint64> decalages{0};
    for (const qint64 d : {*tmdb.begin() - panel.front(), *tmdb.rbegin() - panel.back()})
        if (std::find(decalages.begin(), decalages.end(), d) == decalages.end())
            decalages.push_back(d);
    qint64 meilleur = 0;
    // Starts below zero so that the first candidate, shift 0, is taken even when it matches
    // nothing.
    qsizetype meilleurScore = -1;
    for (const qint64 d : decalages) {
        const qsizetype score =
            std::count_if(panel.begin(), panel.end(), [&](qint64 p) { return tmdb.contains(p + d); });
        // Strictly greater, so a tie keeps the earlier candidate and identical numbering is
        // preferred over a shift.
        if (score > meilleurScore) {
            meilleurScore = score;
            meilleur = d;
        }
    }
    // At least half of the panel's episodes must land on a TMDB number: with 12 episodes, 6
    // matches pass and 5 do not (10 < 12).
    if (2 * meilleurScore < static_cast<qsizetype>(panel.size()))
        return std::nullopt;
    const qint64 numero = episode.episode + meilleur;
    // Even with a good shift, an episode that TMDB does not list gets no number, rather than an
    // invented one.
    if (!tmdb.contains(numero))
        return std::nullopt;
    return numero;
}

// ---- Cache reads ------------------------------------------------------------------------

FicheTmdbLegere SkipTimesService::_readTmdbLite(const SeriesItem &series)
{
    FicheTmdbLegere lite;
    // The series' own id serves as the default; the id in the cache row, when present, replaces it
    // below.
    lite.tmdbId = series.tmdbId;
    const std::vector<LigneSql> lignes = db.connexion().lire(
        QStringLiteral("SELECT tmdb_id, title, genres, extra_json FROM tmdb_cache WHERE item_type = 'tv' AND group_key "
                       "= ?;"),
        {series.groupKey});
    if (lignes.empty())
        return lite;
    const LigneSql &l = lignes.front();
    if (const std::optional<qint64> id = l[0].entierOuRien())
        lite.tmdbId = id;
    lite.title = l[1].texteOuRien();
    // Missing or malformed JSON parses to an empty document, whose array() is empty: the genres
    // then stay unknown without an error.
    const QJsonDocument genres = QJsonDocument::fromJson(l[2].texteOuRien().value_or(QString()).toUtf8());
    for (const QJsonValue &g : genres.array())
        if (g.isString())
            lite.genres.append(g.toString());
    const QJsonDocument extras = QJsonDocument::fromJson(l[3].texteOuRien().value_or(QString()).toUtf8());
    if (extras.isObject()) {
        const QJsonValue pays = extras.object().value(u"country");
        // The language is read when the country is text, null or absent. A country of any other
        // type leaves both unknown, and `_isAnime` then relies on the genres.
        if (pays.isString() || pays.isUndefined() || pays.isNull()) {
            if (pays.isString())
                lite.country = pays.toString();
            const QJsonValue langue = extras.object().value(u"orig_lang");
            if (langue.isString())
                lite.lang = langue.toString();
        }
    }
    return lite;
}

CachesDesSauts SkipTimesService::lireLesCaches(const SeriesItem &series, const Episode &episode)
{
    // Runs on whichever connection this service was built with: the interface's own, or the
    // worker's through `DemandeLectureDesSauts`.
    CachesDesSauts caches;
    caches.lite = _readTmdbLite(series);
    const std::vector<LigneSql> mal =
        db.connexion().lire(QStringLiteral("SELECT * FROM mal_map WHERE series_pk = ?;"), {series.id});
    if (!mal.empty()) {
        const LigneSql &l = mal.front();
        caches.mal = MalRow{l.valeur(QStringView(u"mal_id")).entierOuRien(),
                            l.valeur(QStringView(u"abs_base")).entierSouple(),
                            l.valeur(QStringView(u"fetched_at")).entierSouple()};
    }
    const std::vector<LigneSql> imdb = db.connexion().lire(
        QStringLiteral("SELECT imdb_id, imdb_checked_at FROM mal_map WHERE series_pk = ?;"), {series.id});
    // Set as soon as the series has a `mal_map` row, even one written by the MyAnimeList search
    // alone. The id is then null, which `_resolveImdb` takes as "not checked yet", unlike an empty
    // text.
    if (!imdb.empty())
        caches.imdb = ImdbEnCache{imdb.front()[1].entierSouple(), imdb.front()[0].texteOuRien()};
    const std::vector<LigneSql> ligne = db.connexion().lire(
        QStringLiteral("SELECT * FROM skip_times WHERE series_pk = ? AND season = ? AND episode = ?;"),
        {series.id, episode.season, episode.episode});
    if (!ligne.empty())
        caches.ligne = ligne.front();
    // Must follow `_readTmdbLite`, which supplies the id used here.
    caches.alignement = _tmdbAlignedEpisode(caches.lite.tmdbId, series, episode);
    return caches;
}

const Fournisseur<SkipTimesService> skipTimesProvider{
    "skipTimesProvider", [](Creation &c) {
        // Stays null when the executor's provider is not implemented. The service then gets an
        // empty context as well, and `_lire` reads in place. Other errors go on to the caller.
        ExecuteurDeFond *geste = nullptr;
        try {
            geste = &c.regarder(lecteurDeGesteProvider);
        } catch (const ErreurNonImplementee &) {
        }
        return std::make_shared<SkipTimesService>(c.regarder(torvDbProvider), geste,
                                                  geste ? contexteCourant(c.conteneur()) : FournisseurDeContexte{});
    }};

CachesDesSauts DemandeLectureDesSauts::executer(EnvironnementDeFond &env) const
{
    // A short-lived service on the worker's connection. It has no executor, and `lireLesCaches` is
    // called directly, so the read cannot be sent back to the executor.
    return SkipTimesService(env.db, nullptr, {}).lireLesCaches(series, episode);
}

// ---- Services ---------------------------------------------------------------------------

QCoro::Task<QJsonValue> SkipTimesService::obtenir(QString adresse, ParametresHttp parametres)
{
    // Checked before anything is sent. The exception is an ordinary failure for the callers, and
    // its message carries the host without the path or parameters.
    if (!adresseDeServiceSure(adresse))
        throw ErreurHttp(GenreErreurHttp::unknown, hoteDe(adresse),
                         QStringLiteral("adresse refusee (https exige) : %1").arg(hoteDe(adresse)));
    QFuture<ReponseHttp> envoi = reseau.lancer(RequeteHttp::get(std::move(adresse), std::move(parametres)));
    const ReponseHttp reponse = co_await envoi;
    // Undefined rather than an exception for other bodies: the callers test isObject(), or read an
    // empty object from it.
    co_return reponse.forme == ReponseHttp::Forme::json ? reponse.json : QJsonValue(QJsonValue::Undefined);
}

QCoro::Task<SkipTimesService::ReponseDeSaut> SkipTimesService::_demanderSauts(QString adresse,
                                                                              ParametresHttp parametres)
{
    ReponseDeSaut r;
    try {
        QCoro::Task<QJsonValue> envoi = obtenir(std::move(adresse), std::move(parametres));
        const QJsonValue corps = co_await envoi;
        if (corps.isObject())
            r.objet = corps.toObject();
    } catch (const std::exception &e) {
        // Separates "the service knows nothing", which is worth caching, from a failure, where
        // both fields keep their defaults and the caller turns to the stale row.
        r.introuvable = statutDe(e) == 404;
    }
    co_return r;
}

QCoro::Task<std::optional<MalRow>> SkipTimesService::_resolveMal(SeriesItem series, std::optional<QString> title,
                                                                 qint64 now, std::optional<MalRow> cached)
{
    // A fresh mapping without an id is returned too: the series was searched and not found, and is
    // not searched again until the 30 days are over.
    if (cached && now - cached->fetchedAt < kFraicheurS)
        co_return cached;
    try {
        const QString titre = title.value_or(QString()).trimmed();
        std::optional<qint64> id;
        if (!titre.isEmpty()) {
            QCoro::Task<std::optional<qint64>> recherche = _searchJikan(titre);
            id = co_await recherche;
        }
        // Second attempt with the panel's cleaned name, skipped when it folds to the same text as
        // the TMDB title, since the search would be identical.
        if (!id && foldForSearch(series.cleanName) != foldForSearch(titre)) {
            QCoro::Task<std::optional<qint64>> recherche = _searchJikan(series.cleanName);
            id = co_await recherche;
        }
        // The search does not yield a base, so the one already stored is carried over; 0 for a new
        // series.
        const qint64 base = cached ? cached->absBase : 0;
        // Reached only when no search threw, so a null id written here means "not found" and not
        // "could not ask".
        db.ecrireGeste(QStringLiteral("sauts|mal|") + QString::number(series.id),
                       {EcritureSql{kEcrireMal, {series.id, id, base, now}}});
        co_return MalRow{id, base, now};
    } catch (...) {
        // The old mapping, even stale, remains usable, and its unchanged date makes the next
        // lookup search again.
        co_return cached;
    }
}

QCoro::Task<std::optional<qint64>> SkipTimesService::_searchJikan(QString query)
{
    QCoro::Task<QJsonValue> envoi =
        obtenir(adresses_.jikan + QStringLiteral("/v4/anime"),
                {{QStringLiteral("q"), query}, {QStringLiteral("type"), QStringLiteral("tv")}, {QStringLiteral("limit"), QStringLiteral("5")}});
    const QJsonValue corps = co_await envoi;
    // Throws instead of returning none: `_resolveMal` would otherwise record an unreadable answer
    // as "not found" for 30 days.
    if (!corps.isObject())
        throw ErreurHttp(GenreErreurHttp::unknown, hoteDe(adresses_.jikan), QStringLiteral("reponse illisible"));
    const QString requete = foldForSearch(query.trimmed());
    double meilleure = 0;
    std::optional<qint64> meilleurId;
    for (const QJsonValue &v : corps.toObject().value(u"data").toArray()) {
        const QJsonObject candidat = v.toObject();
        if (!v.isObject() || !candidat.value(u"mal_id").isDouble())
            continue;
        QStringList titres;
        if (candidat.value(u"title").isString())
            titres.append(candidat.value(u"title").toString());
        if (candidat.value(u"title_english").isString())
            titres.append(candidat.value(u"title_english").toString());
        for (const QJsonValue &t : candidat.value(u"titles").toArray())
            if (t.isObject() && t.toObject().value(u"title").isString())
                titres.append(t.toObject().value(u"title").toString());
        // Each candidate is judged by its best title, so a match on the English or an alternative
        // title is enough. On equal scores the earlier candidate stays.
        for (const QString &titre : titres) {
            const double s = _similarity(requete, foldForSearch(titre.trimmed()));
            if (s > meilleure) {
                meilleure = s;
                meilleurId = candidat.value(u"mal_id").toInteger();
            }
        }
    }
    // The best candidate may still be a poor one: "naruto" against "nana" shares one pair, 2 / 7
    // or about 0.29, which is under 0.4 and rejected.
    co_return meilleure >= kSimilariteMin ? meilleurId : std::nullopt;
}

QCoro::Task<std::optional<TempsDeSaut>> SkipTimesService::_fetchSkipTimes(qint64 absolute, qint64 episode,
                                                                          qint64 malId, qint64 now, qint64 season,
                                                                          qint64 seriesId,
                                                                          std::optional<LigneSql> ligne)
{
    // The request is made before it is awaited: temporaries inside a co_await
    // expression trip the compiler.
    QCoro::Task<ReponseDeSaut> demande = _demanderSauts(
        adresses_.aniskip
            + QStringLiteral("/v2/skip-times/%1/%2?types[]=op&types[]=ed&episodeLength=0").arg(malId).arg(absolute),
        {});
    const ReponseDeSaut r = co_await demande;
    // A 404 is stored as a row without times, which keeps this episode from being asked again
    // while the row is fresh.
    if (r.introuvable) {
        _writeSkip(seriesId, season, episode, {}, now);
        co_return std::nullopt;
    }
    // On a failure nothing is written: the stale row is served and stays stale, so the next lookup
    // retries.
    if (!r.objet)
        co_return _rowToTimes(ligne);
    TempsDeSaut t;
    // A missing "results" gives an empty loop. If a type appears twice, the later entry replaces
    // both of its times.
    for (const QJsonValue &v : r.objet->value(u"results").toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject intervalle = v.toObject().value(u"interval").toObject();
        const QString type = v.toObject().value(u"skipType").toString();
        if (type == u"op") {
            t.opStart = reelDe(intervalle.value(u"startTime"));
            t.opEnd = reelDe(intervalle.value(u"endTime"));
        } else if (type == u"ed") {
            t.edStart = reelDe(intervalle.value(u"startTime"));
            t.edEnd = reelDe(intervalle.value(u"endTime"));
        }
    }
    // Written even when no interval was recognised, so an empty answer is remembered just like a
    // 404.
    _writeSkip(seriesId, season, episode, t, now);
    co_return vide(t) ? std::nullopt : std::optional<TempsDeSaut>(t);
}

QCoro::Task<std::optional<QString>> SkipTimesService::_resolveImdb(SeriesItem series, std::optional<qint64> tmdbId,
                                                                   qint64 now, std::optional<ImdbEnCache> cached)
{
    // Three states: a non-empty id is kept without expiry, an empty one means "checked, none" for
    // 30 days, and a null one goes on to the request.
    if (cached && cached->imdbId) {
        if (!cached->imdbId->isEmpty())
            co_return cached->imdbId;
        if (now - cached->checkedAt < kFraicheurS)
            co_return std::nullopt;
    }
    // Nothing is recorded here, so the check can take place as soon as a TMDB id becomes known.
    if (!tmdbId)
        co_return std::nullopt;
    try {
        const QString service = relais_.isEmpty() ? adresseDuServiceDeCompte() : relais_;
        // The relay's own https rule: the account service's address decides.
        if (!adresseDeServiceSure(service))
            co_return std::nullopt;
        QCoro::Task<QJsonValue> envoi = obtenir(hoteDuServiceDeCompte(service) + TmdbClient::kCheminDuRelais
                                                    + QStringLiteral("/tv/%1/external_ids").arg(*tmdbId),
                                                {});
        const QJsonValue corps = co_await envoi;
        QString id = corps.toObject().value(u"imdb_id").toString().trimmed();
        // IMDb title ids begin with "tt". Anything else is cleared and stored as empty text, the
        // "checked, none" mark tested at the top.
        if (!id.startsWith(u"tt"))
            id.clear();
        db.ecrireGeste(QStringLiteral("sauts|imdb|") + QString::number(series.id),
                       {EcritureSql{kEcrireImdb, {series.id, id, now}}});
        co_return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    } catch (...) {
        // No check date is written on a failure, so the next lookup asks again.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<TempsDeSaut>> SkipTimesService::_fetchIntroDb(qint64 episode, QString imdbId, qint64 now,
                                                                        qint64 season, qint64 seriesId,
                                                                        std::optional<LigneSql> ligne)
{
    // Asked with the panel's season and episode numbers; the absolute number matters to AniSkip
    // alone.
    QCoro::Task<ReponseDeSaut> demande = _demanderSauts(adresses_.introdb + QStringLiteral("/segments"),
                                                       {{QStringLiteral("imdb_id"), imdbId},
                                                        {QStringLiteral("season"), QString::number(season)},
                                                        {QStringLiteral("episode"), QString::number(episode)}});
    const ReponseDeSaut r = co_await demande;
    if (r.introuvable) {
        _writeSkip(seriesId, season, episode, {}, now);
        co_return std::nullopt;
    }
    if (!r.objet)
        co_return _rowToTimes(ligne);
    const QJsonObject &o = *r.objet;
    // A segment that is absent or not an object yields two unknown times.
    const auto segment = [&](QStringView nom) {
        const QJsonObject s = o.value(nom).toObject();
        return std::pair{reelDe(s.value(u"start_sec")), reelDe(s.value(u"end_sec"))};
    };
    const auto [introDebut, introFin] = segment(u"intro");
    const auto [recapDebut, recapFin] = segment(u"recap");
    const auto [finDebut, finFin] = segment(u"outro");
    // The recap fills in for the intro one bound at a time: an intro known only to end at 90 and a
    // recap from 0 to 30 give an opening from 0 to 90. The outro has no substitute.
    const TempsDeSaut t{introDebut ? introDebut : recapDebut, introFin ? introFin : recapFin, finDebut, finFin};
    _writeSkip(seriesId, season, episode, t, now);
    co_return vide(t) ? std::nullopt : std::optional<TempsDeSaut>(t);
}

void SkipTimesService::_writeSkip(qint64 seriesId, qint64 season, qint64 episode, const TempsDeSaut &t, qint64 now)
{
    // Keyed by the panel's season and episode, the same key `lireLesCaches` reads with. Unknown
    // times are stored as null.
    db.ecrireGeste(QStringLiteral("sauts|%1|%2|%3").arg(seriesId).arg(season).arg(episode),
                   {EcritureSql{kEcrireSaut, {seriesId, season, episode, t.opStart, t.opEnd, t.edStart, t.edEnd, now}}});
}

} // namespace quelso
