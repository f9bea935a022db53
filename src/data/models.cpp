/*
 * Builds catalogue and user records from database rows, and derives the values that screens and
 * the player take from them: progress ratios, the resume test, item keys and episode subtitles.
 * Each fromRow reads its columns by name through the strict readers of core/ligne.h, so a row that
 * lacks a required value throws instead of giving a half-filled record. Source and Profile also
 * pass their sealed columns through ouvreurDeSecrets(), so their records hold opened text.
 */
#include "data/models.h"

#include "core/chiffres.h"
#include "core/ouvreur_secrets.h"
#include "data/naming.h"

#include <algorithm>

namespace quelso {

namespace {

// NULL stays an absent date, distinct from a stored 0, which is converted like any other integer.
std::optional<QDateTime> dateOptionnelle(const Ligne &ligne, QStringView colonne)
{
    if (const auto s = entierOptionnel(ligne, colonne))
        return dateDepuisEpoque(*s);
    return std::nullopt;
}

// A flag: any integer but 0 is true; NULL takes the column's default.
bool drapeau(const Ligne &ligne, QStringView colonne, bool siNul)
{
    const auto v = entierOptionnel(ligne, colonne);
    return v ? *v != 0 : siNul;
}

std::optional<QString> secretOuvert(const Ligne &ligne, QStringView colonne)
{
    // An absent value never reaches the opener, so NULL remains absent in the record.
    const auto stocke = texteOptionnel(ligne, colonne);
    if (!stocke)
        return std::nullopt;
    return ouvreurDeSecrets()->ouvrir(*stocke);
}

} // namespace

std::optional<double> noteSurDix(std::optional<double> brute)
{
    // Written as a negated "greater than 0" so that a NaN, for which every comparison is false, is
    // dropped along with 0 and negative ratings.
    if (!brute || !(*brute > 0))
        return std::nullopt;
    // The scale is told from the value alone: 4.5 becomes 9 and 5 becomes 10, while 5.5 stays 5.5.
    return *brute <= 5 ? *brute * 2 : *brute;
}

QString nomDe(SourceKind genre)
{
    return genre == SourceKind::xtream ? QStringLiteral("xtream") : QStringLiteral("m3u");
}

std::optional<SourceKind> sourceKindDepuis(QStringView nom)
{
    // Compares against nomDe, so reading and writing share one spelling. A new kind must be added
    // to this list and to nomDe, or its stored name will not be read back.
    for (const SourceKind genre : {SourceKind::xtream, SourceKind::m3u}) {
        if (nom == nomDe(genre))
            return genre;
    }
    return std::nullopt;
}

QString texteDe(SourceKind genre) { return QStringLiteral("SourceKind.") + nomDe(genre); }

Source Source::fromRow(const Ligne &ligne)
{
    Source s;
    s.id = entierRequis(ligne, u"id");
    s.name = texteRequis(ligne, u"name");
    // Exactly "xtream" (case included); anything else, absence included, is a playlist.
    const ValeurSql genre = ligne.valeur(u"kind");
    // The type is tested before the text is read, so NULL or a number does not throw here as it
    // would in a required column. value_or covers a text that names no kind, such as "XTREAM".
    s.kind = genre.type() == ValeurSql::Type::Texte ? sourceKindDepuis(genre.texte()).value_or(SourceKind::m3u)
                                                     : SourceKind::m3u;
    s.server = texteOptionnel(ligne, u"server");
    s.username = secretOuvert(ligne, u"username");
    s.password = secretOuvert(ligne, u"password");
    // The user name, and the playlist and guide addresses that usually carry
    // the account, are sealed as the password is (a value stored before that
    // is read as it is).
    s.m3uUrl = secretOuvert(ligne, u"m3u_url");
    s.epgUrl = secretOuvert(ligne, u"epg_url");
    s.userAgent = texteOptionnel(ligne, u"user_agent");
    s.lastImportAt = dateOptionnelle(ligne, u"last_import_at");
    s.tzOffsetMin = entierOptionnel(ligne, u"tz_offset_min");
    return s;
}

Profile Profile::fromRow(const Ligne &ligne)
{
    Profile p;
    p.id = entierRequis(ligne, u"id");
    p.name = texteRequis(ligne, u"name");
    p.avatar = texteRequis(ligne, u"avatar");
    p.pin = secretOuvert(ligne, u"pin");
    // The two flags take opposite defaults on NULL, the same as the member initialisers of
    // Profile: the guard is on, the kids profile off.
    p.spoilerGuard = drapeau(ligne, u"spoiler_guard", true);
    p.isKids = drapeau(ligne, u"is_kids", false);
    return p;
}

Profile Profile::copyWith(const ChangementsProfil &c) const
{
    // Starts from a full copy, so what ChangementsProfil cannot express, the id, carries over and
    // the result still names the same row.
    Profile p = *this;
    if (c.name)
        p.name = *c.name;
    if (c.avatar)
        p.avatar = *c.avatar;
    // Only the outer optional is tested; the inner one is assigned whether empty or not. Testing
    // the inner one instead would make it impossible to clear a code.
    if (c.pin)
        p.pin = *c.pin;
    if (c.spoilerGuard)
        p.spoilerGuard = *c.spoilerGuard;
    if (c.isKids)
        p.isKids = *c.isKids;
    return p;
}

Channel Channel::fromRow(const Ligne &ligne)
{
    Channel c;
    c.id = entierRequis(ligne, u"id");
    c.sourceId = entierRequis(ligne, u"source_id");
    c.streamId = texteRequis(ligne, u"stream_id");
    c.name = texteRequis(ligne, u"name");
    c.logo = texteOptionnel(ligne, u"logo");
    c.catId = texteOptionnel(ligne, u"cat_id");
    c.epgId = texteOptionnel(ligne, u"epg_id");
    // NULL counts as 0 days of catch-up, so users of the field need not handle an absent value.
    c.archive = entierOptionnel(ligne, u"archive").value_or(0);
    c.num = entierOptionnel(ligne, u"num");
    c.url = texteOptionnel(ligne, u"url");
    c.userAgent = texteOptionnel(ligne, u"user_agent");
    c.referrer = texteOptionnel(ligne, u"referrer");
    return c;
}

VodItem VodItem::fromRow(const Ligne &ligne)
{
    VodItem v;
    v.id = entierRequis(ligne, u"id");
    v.sourceId = entierRequis(ligne, u"source_id");
    v.streamId = texteRequis(ligne, u"stream_id");
    v.name = texteRequis(ligne, u"name");
    v.cleanName = texteRequis(ligne, u"clean_name");
    v.groupKey = texteRequis(ligne, u"group_key");
    v.versionLabel = texteOptionnel(ligne, u"version_label");
    v.year = entierOptionnel(ligne, u"year");
    v.icon = texteOptionnel(ligne, u"icon");
    v.catId = texteOptionnel(ligne, u"cat_id");
    // Brought to ten points here, as for series, so ratings of both kinds compare directly; a
    // stored 0 becomes no rating.
    v.rating = noteSurDix(nombreOptionnel(ligne, u"rating"));
    v.addedTs = entierOptionnel(ligne, u"added_ts");
    v.container = texteOptionnel(ligne, u"container");
    v.url = texteOptionnel(ligne, u"url");
    v.plot = texteOptionnel(ligne, u"plot");
    v.durationS = entierOptionnel(ligne, u"duration_s");
    return v;
}

SeriesItem SeriesItem::fromRow(const Ligne &ligne)
{
    SeriesItem s;
    s.id = entierRequis(ligne, u"id");
    s.sourceId = entierRequis(ligne, u"source_id");
    s.seriesId = texteRequis(ligne, u"series_id");
    texteRequis(ligne, u"name"); // required, though screens show the clean name
    s.cleanName = texteRequis(ligne, u"clean_name");
    s.groupKey = texteRequis(ligne, u"group_key");
    s.versionLabel = texteOptionnel(ligne, u"version_label");
    s.year = entierOptionnel(ligne, u"year");
    s.cover = texteOptionnel(ligne, u"cover");
    s.backdrop = texteOptionnel(ligne, u"backdrop");
    s.catId = texteOptionnel(ligne, u"cat_id");
    s.rating = noteSurDix(nombreOptionnel(ligne, u"rating"));
    s.addedTs = entierOptionnel(ligne, u"added_ts");
    s.plot = texteOptionnel(ligne, u"plot");
    s.tmdbId = entierOptionnel(ligne, u"tmdb_id");
    s.episodesLoadedAt = entierOptionnel(ligne, u"episodes_loaded_at");
    return s;
}

Episode Episode::fromRow(const Ligne &ligne)
{
    Episode e;
    e.id = entierRequis(ligne, u"id");
    e.sourceId = entierRequis(ligne, u"source_id");
    e.seriesPk = entierRequis(ligne, u"series_pk");
    e.season = entierRequis(ligne, u"season");
    e.episode = entierRequis(ligne, u"episode");
    e.streamId = texteRequis(ligne, u"stream_id");
    e.title = texteOptionnel(ligne, u"title");
    e.container = texteOptionnel(ligne, u"container");
    e.plot = texteOptionnel(ligne, u"plot");
    e.still = texteOptionnel(ligne, u"still");
    e.durationS = entierOptionnel(ligne, u"duration_s");
    e.addedTs = entierOptionnel(ligne, u"added_ts");
    e.url = texteOptionnel(ligne, u"url");
    return e;
}

bool EpgEntry::isNow(const QDateTime &maintenant) const
{
    // The stop is excluded: when one programme ends at 20:00 and the next starts at 20:00, only
    // the second is on at that instant.
    return maintenant >= start && maintenant < stop;
}

double EpgEntry::progress(const QDateTime &maintenant) const
{
    // A stop equal to or before the start gives 0 or a negative length, which the next test
    // catches before the division.
    const qint64 d = start.secsTo(stop);
    if (d < 1)
        return 0;
    // 900 s into a 3600 s programme gives 0.25. The casts avoid an integer division, which would
    // give 0 until the end; the clamp gives 0 before the start and 1 after the stop.
    return std::clamp(double(start.secsTo(maintenant)) / double(d), 0.0, 1.0);
}

double WatchEntry::progress() const
{
    if (durationS <= 0)
        return 0;
    // A saved position past the duration gives 1, and a negative one 0.
    return std::clamp(double(positionS) / double(durationS), 0.0, 1.0);
}

bool WatchEntry::aReprendre() const
{
    // With a duration of 6000 s the limit is 5520 s: 5519 can be resumed, 5520 cannot. An unknown
    // duration must be accepted before the comparison, since its limit would be 0 or less and no
    // position would pass.
    return !watched && positionS >= 5 && (durationS <= 0 || double(positionS) < 0.92 * double(durationS));
}

WatchEntry WatchEntry::fromRow(const Ligne &l)
{
    // The values are matched to the members by position, so this order must follow the declaration
    // of WatchEntry. Position and duration share a type: swapping them would still compile.
    return WatchEntry{texteRequis(l, u"item_key"), entierRequis(l, u"position_s"), entierRequis(l, u"duration_s"),
                      entierRequis(l, u"watched") != 0, dateDepuisEpoque(entierRequis(l, u"updated_at"))};
}

QString texteDeFacon(FaconDeDepart facon)
{
    // No default case, so a compiler can warn when a new way is left out; the return after the
    // switch serves only a value outside the enumeration.
    switch (facon) {
    case FaconDeDepart::liste: return QStringLiteral("liste");
    case FaconDeDepart::guide: return QStringLiteral("guide");
    case FaconDeDepart::accueil: return QStringLiteral("accueil");
    case FaconDeDepart::recherche: return QStringLiteral("recherche");
    case FaconDeDepart::panneau: return QStringLiteral("panneau");
    case FaconDeDepart::fleches: return QStringLiteral("fleches");
    case FaconDeDepart::numero: return QStringLiteral("numero");
    case FaconDeDepart::reprise: return QStringLiteral("reprise");
    }
    return QStringLiteral("liste");
}

QString channelKey(const Channel &chaine)
{
    // The prefix keeps the kinds apart when the provider reuses a number: stream "42" is "l:42" as
    // a channel, "v:42" as a film and "e:42" as an episode. Progress and favourites are stored
    // under these keys, so a changed prefix would no longer find them.
    return u"l:" + chaine.streamId;
}

QString vodKey(const VodItem &film)
{
    return u"v:" + film.streamId;
}

QString episodeKey(const Episode &episode)
{
    return u"e:" + episode.streamId;
}

QString sousTitreDEpisode(const Episode &episode, QStringView nomDeSerie)
{
    QString s = u'S' + deuxChiffres(episode.season) + u" · E" + deuxChiffres(episode.episode);
    if (episode.title) {
        // cleanEpisodeTitle is given the series name as well and may return nothing; the line then
        // ends after the episode number, with no dangling dash.
        if (const auto propre = cleanEpisodeTitle(*episode.title, nomDeSerie))
            s += u" — " + *propre;
    }
    return s;
}

} // namespace quelso
