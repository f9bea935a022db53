/*
 * Turns the data read for the home page into the plain values its view shows: hero slides, rails
 * of cards, channel cards, menus and sizes. composer drives the whole, passing each hero through
 * afficheDe and then diapositive, and building the rails one after another with the help of
 * Composition. Optional values are flattened on the way, with an empty string, 0, -1 or a flag
 * standing for what is absent. Card indexes refer to the source lists, and rails keep the order in
 * which composer adds them. Menus and television cards are made by separate calls.
 */
#include "features/home/cartes_accueil.h"
#include "core/texte_sans_balises.h"

#include "data/metadata/tmdb_info.h"
#include "data/naming.h"
#include "data/repo/repo.h"
#include "widgets/regles_fiche.h"
#include "widgets/chaines.h"
#include "l10n/gen/app_localizations.h"

#include <algorithm>
#include <climits>

namespace quelso {

namespace CartesAccueil {

namespace {

// Pads without ever cutting: 7 gives "07" and 103 stays "103".
QString deuxChiffres(qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

QString reprisAilleurs(bool fr)
{
    return textes(fr).homeResumedFromAnotherDevice();
}

// The first present, non-empty address.
std::optional<QString> premiere(std::initializer_list<std::optional<QString>> adresses)
{
    for (const std::optional<QString> &a : adresses)
        if (a && !a->isEmpty())
            return a;
    return std::nullopt;
}

} // namespace

// ---- Labels ------------------------------------------------------------------------

QString seasonShort(const Episode &episode) { return QStringLiteral("S") + deuxChiffres(episode.season); }

QString episodeShort(const Episode &episode) { return QStringLiteral("E") + deuxChiffres(episode.episode); }

QString episodeBadge(const Episode &episode)
{
    // Season 1, episode 5 gives "S01 · E05", a spaced form distinct from the compact tag of the
    // history page.
    return QStringLiteral("S") + deuxChiffres(episode.season) + QStringLiteral(" · E") + deuxChiffres(episode.episode);
}

QString etiquette(const HeroAccueil &heros, bool fr)
{
    switch (heros.raison) {
    case HeroRaison::reprise: {
        // The text leads into the episode badge, so it may carry spacing at its end; that is
        // trimmed off when no episode follows.
        const QString debut = textes(fr).homeYoureOn();
        if (heros.reprise && heros.reprise->episode)
            return debut + episodeBadge(*heros.reprise->episode);
        return debut.trimmed();
    }
    case HeroRaison::nouveauxEpisodes:
        return textes(fr).homeNewEpisodes();
    case HeroRaison::cetteSemaine:
        return textes(fr).homeAddedThisWeek();
    case HeroRaison::dansVotreListe:
        return textes(fr).homeInYourList();
    case HeroRaison::ceMoisCi:
        return textes(fr).homeAddedThisMonth();
    // Leaves the switch for the general label below. With no default case, a compiler can warn
    // when a new reason is added to the enumeration and not handled here.
    case HeroRaison::serie:
        break;
    }
    return textes(fr).homeSeries();
}

std::optional<int> minutesRestantes(const WatchEntry &entree)
{
    // A duration of zero or less means the length is not known, so no remaining time can be
    // derived from it.
    if (entree.durationS <= 0)
        return std::nullopt;
    // In 64 bits: positions and durations are whatever the store holds.
    const qint64 reste = entree.durationS - entree.positionS;
    // Rounds to the nearest minute: 5400 seconds with 3555 watched leave 1845, that is 30 minutes
    // and 45 seconds, shown as 31. C++ division truncates towards zero, so a position past the end
    // gives a negative remainder, which the second branch rounds the other way.
    qint64 minutes = reste / 60;
    const qint64 secondes = reste % 60;
    if (secondes >= 30)
        ++minutes;
    else if (secondes <= -30)
        --minutes;
    // A position past the end becomes 0 minutes, and the upper bound keeps the conversion to int
    // from overflowing.
    return int(std::clamp<qint64>(minutes, 0, INT_MAX));
}

std::optional<QString> minutesLeft(const WatchEntry &entree, bool fr)
{
    const std::optional<int> n = minutesRestantes(entree);
    if (entree.durationS < 1 || !n)
        return std::nullopt;
    // The last minute in seconds, as the episode cards and the player say it:
    // "0 min left" would read as over.
    const qint64 reste = entree.durationS - entree.positionS;
    // With 3600 seconds and a position of 3555 the text says 45 seconds; a position past the end
    // says 0.
    if (reste < 60)
        return textes(fr).commonSecondsLeft(QString::number(std::max<qint64>(reste, 0)));
    // From here at least 60 seconds remain, so the rounded count is at least 1: 89 seconds give 1
    // minute and 90 give 2.
    return textes(fr).commonMinutesLeft(QString::number(*n));
}

std::optional<QString> genreDe(const std::optional<TmdbInfo> &info, std::optional<qint64> annee)
{
    // The first genre wins over the year, which is shown only when no genre is known. A year of
    // zero or less counts as absent.
    if (info && !info->genres.isEmpty())
        return info->genres.first();
    if (annee && *annee > 0)
        return QString::number(*annee);
    return std::nullopt;
}

// ---- Menu ----------------------------------------------------------------------------

std::vector<EntreeDeMenu> menuFor(const HomeData &d, Repo &repo, const std::optional<Profile> &profil,
                                  const std::function<int()> &bump, const QString &groupKey, bool movies, bool fr)
{
    // Watched marks and My list belong to a profile, so without one there is nothing to offer and
    // the menu is empty.
    if (!profil)
        return {};
    const qint64 id = profil->id;
    // The state is read once, when the menu is built, and the action later writes its opposite. A
    // menu kept after the data has changed would still act on the old state, so it has to be
    // rebuilt with the data.
    const bool vu = movies ? d.filmsVus.contains(groupKey) : d.seriesVues.contains(groupKey);
    bool dans = false;
    if (movies)
        dans = std::any_of(d.favMovies.begin(), d.favMovies.end(), [&](const VodItem &f) { return f.groupKey == groupKey; });
    else
        dans = std::any_of(d.favSeries.begin(), d.favSeries.end(),
                           [&](const SeriesItem &s) { return s.groupKey == groupKey; });
    // The closures keep this pointer, so the repository must outlive the menu. The key, the
    // profile id and bump are copied, and nothing in the closures refers to the home data.
    Repo *r = &repo;
    std::vector<EntreeDeMenu> liste;
    liste.push_back({vu ? QStringLiteral("remove_done") : QStringLiteral("check_circle_outline"),
                     vu ? textes(fr).browseMarkAsUnwatched()
                        : textes(fr).browseMarkAsWatched(),
                     [r, id, groupKey, movies, vu, bump] {
                         // The write comes before bump, so that whatever bump refreshes reads the
                         // new mark.
                         r->markWorkWatched(id, groupKey, movies, !vu);
                         bump();
                     }});
    // Exactly one of the two list entries is added, so a profile's menu has two entries: the
    // watched mark, then the list.
    if (dans) {
        liste.push_back({QStringLiteral("bookmark_remove"),
                         textes(fr).browseRemoveFromMyList(),
                         [r, id, groupKey, movies, bump] {
                             // The group key goes into the film's or the series' argument
                             // according to the kind, and the other stays empty; swapping them
                             // would look for the title among the wrong works.
                             r->removeFromMyList(id, movies ? std::optional(groupKey) : std::nullopt,
                                                 movies ? std::nullopt : std::optional(groupKey));
                             bump();
                         }});
    } else {
        liste.push_back({QStringLiteral("bookmark_add"),
                         textes(fr).browseAddToMyList(),
                         [r, id, groupKey, movies, bump] {
                             if (movies)
                                 r->setMovieFavorite(id, groupKey, true);
                             else
                                 r->toggleFavorite(id, QStringLiteral("series_group"), groupKey, false);
                             bump();
                         }});
    }
    return liste;
}

// ---- Geometry ----------------------------------------------------------------------------

double titleBlockHeight(const Mesures &m) { return 44 * m.echelle; }

// The width limit is strict, so 560 already takes the large card, and in the salon mode the width
// does not matter.
bool carteDuTelephone(const Mesures &m) { return !m.salon && m.largeur < 560; }

double resumeCardWidth(const Mesures &m)
{
    const double large = 300 * m.echelle;
    // At a width of 400 with a margin of 20, the phone's card is 380 / 1.85, about 205, so that a
    // large part of a second card fits in the same width. The large size remains the upper bound.
    return carteDuTelephone(m) ? std::min(large, (m.largeur - m.marge) / 1.85) : large;
}

double resumeImageHeight(const Mesures &m) { return resumeCardWidth(m) * 9 / 16; }

// At scale 1 the 300 wide card has an image 168.75 high and a rail of 232.75. On a phone the image
// shrinks with the card while the 64 follows only the scale.
double resumeRailHeight(const Mesures &m) { return resumeImageHeight(m) + 64 * m.echelle; }

double spotlightCardWidth(const Mesures &m)
{
    // Both margins and a further 24 are taken off. A width of 400 with margins of 20 leaves 336,
    // which replaces the wanted 400.
    const double disponible = m.largeur - 2 * m.marge - 24;
    const double large = 400 * m.echelle;
    // The floor of 200 applies only when the wanted width does not fit: with 176 available the
    // card is 200 wide and exceeds the room. A wanted width that fits is returned as it is, even
    // below 200.
    return large < disponible ? large : std::max(disponible, 200.0);
}

double spotlightImageHeight(const Mesures &m) { return spotlightCardWidth(m) * 9 / 16; }

double spotlightRailHeight(const Mesures &m)
{
    // The factor covers image and title together, and the 8 is added afterwards, unscaled. At
    // scale 1, a 400 wide card has 225 + 44 = 269, giving a rail of 287.76, or 298.52 in the salon
    // mode.
    return (spotlightImageHeight(m) + titleBlockHeight(m)) * (m.salon ? 1.08 : 1.04) + 8;
}

// The poster is 150 by 225 before scaling, so the rail is 225 + 44 + 24 = 293 high at scale 1; the
// last 24 does not follow the scale.
double posterRailHeight(const Mesures &m) { return 150 * 1.5 * m.echelle + titleBlockHeight(m) + 24; }

double channelCardWidth(const Mesures &m) { return 232 * m.echelle; }

// ---- Hero slides ---------------------------------------------------------------------------

AfficheDuHeros afficheDe(HomeData &d, const HeroAccueil &h, const ContexteDesCartes &c)
{
    AfficheDuHeros a;
    const SeriesItem &serie = h.series;
    const std::optional<TmdbInfo> &info = h.tmdb;
    a.cle = serie.groupKey;
    a.titre = serie.cleanName;
    a.etiquette = etiquette(h, c.francais);
    if (info) {
        a.badge = badgeDAgeDeLOeuvre(*info, c.pays);
        // This larger image has no replacement when TMDB gives none, whereas fond below can fall
        // back on the catalogue's backdrop.
        a.fondNet = tmdbImageUrl(info->backdrop, u"original");
        if (!info->genres.isEmpty())
            a.genres = info->genres.mid(0, 2).join(QStringLiteral(" · "));
        a.logo = tmdbImageUrl(info->logo, u"w500");
    }
    a.fond = premiere({info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt, serie.backdrop});
    // Without a profile maListe stays empty, which is not the same as false: diapositive uses the
    // difference to tell whether the list applies at all.
    if (c.profil) {
        // A change still waiting in the journal wins over the snapshot.
        const std::optional<bool> enAttente = c.favoriEnAttente ? c.favoriEnAttente(serie.groupKey) : std::nullopt;
        // A removal still pending gives false even while the series is in favSeries, so the slide
        // follows the press without waiting for the next snapshot. An empty pending value means no
        // change is waiting, and the snapshot decides.
        a.maListe = enAttente ? *enAttente
                              : std::any_of(d.favSeries.begin(), d.favSeries.end(),
                                            [&](const SeriesItem &s) { return s.groupKey == serie.groupKey; });
    }
    if (serie.year && *serie.year > 0)
        a.puces << QString::number(*serie.year);
    if (info && info->nombreDeSaisons)
        a.puces << nombreDeSaisons(*info->nombreDeSaisons, c.francais);
    if (h.reprise)
        a.reprise = RepriseDeLAffiche{h.reprise->entry.progress(), minutesRestantes(h.reprise->entry)};
    // The TMDB overview comes before the catalogue's plot; an empty overview is passed over like
    // an absent one. Tags are then stripped from whichever was kept.
    a.synopsis = premiere({info ? info->overview : std::nullopt, serie.plot});
    if (a.synopsis)
        a.synopsis = texteSansBalises(*a.synopsis);
    return a;
}

// Flattens the optional fields for the view. Empty strings stand for missing texts and images,
// while avecListe and avecReprise keep apart what a plain false or zero would confuse, such as
// "not in the list" and "no list".
DiapositiveDuHeros diapositive(const AfficheDuHeros &a)
{
    DiapositiveDuHeros d{.cle = a.cle,
                         .titre = a.titre,
                         .etiquette = a.etiquette,
                         .puces = a.puces,
                         .badge = a.badge.value_or(QString()),
                         .fond = a.fond.value_or(QString()),
                         .fondNet = a.fondNet.value_or(QString()),
                         .genres = a.genres.value_or(QString()),
                         .logo = a.logo.value_or(QString()),
                         .synopsis = a.synopsis.value_or(QString()),
                         .avecListe = a.maListe.has_value(),
                         .dans = a.maListe.value_or(false)};
    if (a.reprise) {
        d.avecReprise = true;
        d.progression = a.reprise->progression;
        // -1 marks an unknown remaining time, since 0 is a genuine value for a title watched to
        // its end.
        d.resteMin = a.reprise->resteMin.value_or(-1);
    }
    return d;
}

// ---- Rails ------------------------------------------------------------------------------------

namespace {

// Holds references only, so it must not outlive the call that made it; composer keeps it as a
// local and takes from it finished cards that own their values.
struct Composition {
    HomeData &d;
    const ContexteDesCartes &c;

    CarteDeLAccueil carteDAffiche(const QString &titre, const std::optional<QString> &affiche,
                                  const std::optional<TmdbInfo> &info, std::optional<qint64> annee, bool vu, bool film,
                                  const QString &cle, int i) const
    {
        // The TMDB poster is the spare image here, since the catalogue's own poster goes in
        // affiche. The list stays empty when TMDB offers none.
        QStringList secours;
        if (std::optional<QString> p = info ? tmdbImageUrl(info->poster, u"w500") : std::nullopt)
            secours << *p;
        // A missing, zero or negative year becomes 0. The index is passed through untouched, so
        // the caller decides which list it points into.
        return {.cle = cle,
                .titre = titre,
                .sousTitre = genreDe(info, annee).value_or(QString()),
                .secours = secours,
                .affiche = affiche.value_or(QString()),
                .annee = annee && *annee > 0 ? int(*annee) : 0,
                .vu = vu,
                .film = film,
                .i = i};
    }
    CarteDeLAccueil carteDeFilm(const VodItem &f, int i) const
    {
        // The watched mark is that of the whole group, so any version can set it; the rail of top
        // films replaces it with a mark for one version.
        return carteDAffiche(f.cleanName, f.icon, d.info(QStringLiteral("movie"), f.groupKey), f.year,
                             d.filmsVus.contains(f.groupKey), true, f.groupKey, i);
    }
    CarteDeLAccueil carteDeSerie(const SeriesItem &s, int i) const
    {
        // Series information is filed under "tv" and films under "movie", each with the group key;
        // the pair must match or the card loses its genre and spare poster.
        return carteDAffiche(s.cleanName, s.cover, d.info(QStringLiteral("tv"), s.groupKey), s.year,
                             d.seriesVues.contains(s.groupKey), false, s.groupKey, i);
    }
    std::optional<QString> fondTmdb(const QString &type, const QString &cle) const
    {
        const std::optional<TmdbInfo> info = d.info(type, cle);
        return info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt;
    }

    CarteDeLAccueil carteDeReprise(const ResumeEntry &r, int i) const
    {
        const bool fr = c.francais;
        const bool ailleurs = d.reprisAilleurs.contains(r.itemKey);
        QString titre;
        QString sousTitre;
        std::optional<QString> image;
        QStringList secours;
        // An entry with a series is treated as an episode even if it also carries a film. An entry
        // with neither would give a card without title or image, which is why composer filters
        // those out beforehand.
        if (r.series) {
            const SeriesItem &s = *r.series;
            titre = s.cleanName;
            // Without its episode, the entry tells a search that has been given up from one that
            // is still going on.
            if (r.episode)
                sousTitre = episodeBadge(*r.episode);
            else
                sousTitre = r.sondageEpuise ? textes(fr).browseEpisodeUnavailable()
                                            : textes(fr).browseFetchingTheEpisode();
            if (ailleurs)
                sousTitre += QStringLiteral("  ·  ") + reprisAilleurs(fr);
            // The still of the resumed episode is the main image. The spares follow in order of
            // preference: TMDB backdrop, the episode's own still, series backdrop, cover; empty
            // ones are left out so that each spare is a usable string.
            image = d.resumeStill(r);
            for (const std::optional<QString> &a :
                 {fondTmdb(QStringLiteral("tv"), s.groupKey), r.episode ? r.episode->still : std::nullopt, s.backdrop,
                  s.cover})
                if (a && !a->isEmpty())
                    secours << *a;
        } else if (r.vod) {
            const VodItem &f = *r.vod;
            titre = f.cleanName;
            if (ailleurs)
                sousTitre = reprisAilleurs(fr);
            // Unlike a series, a film settles on a single image here and leaves the spares empty.
            image = premiere({fondTmdb(QStringLiteral("movie"), f.groupKey), f.icon});
        }
        // An unknown duration leaves reste empty, so the card shows no remaining time rather than
        // a false one.
        return {.cle = r.itemKey,
                .titre = titre,
                .sousTitre = sousTitre,
                .image = image.value_or(QString()),
                .reste = minutesLeft(r.entry, fr).value_or(QString()),
                .secours = secours,
                .progression = r.entry.progress(),
                .i = i};
    }
};

} // namespace

QString titreTelevision(const HomeData &d, bool fr)
{
    // Current trends take precedence over the profile's habits: if both are set, the title speaks
    // of what is on now. The general title is left for when neither is.
    if (d.trending)
        return textes(fr).homeOnTvRightNow();
    if (d.historique)
        return textes(fr).homeMostWatchedChannels();
    return textes(fr).homeTvChannels();
}

QList<ChaineDeLAccueil> cartesTelevision(const HomeData &d)
{
    QList<ChaineDeLAccueil> cartes;
    cartes.reserve(qsizetype(d.chaines.size()));
    // Display names are worked out for the whole list at once and matched to the channels by
    // position, so the list must not be filtered or reordered between here and the loop.
    const QStringList noms = nomsDeChaines(d.chaines);
    for (std::size_t i = 0; i < d.chaines.size(); ++i) {
        const Channel &ch = d.chaines[i];
        // The prefix goes before the channel's id, so channel 42 has the key "l:42". An index past
        // the end of the names would give an empty name, not a failure.
        cartes << ChaineDeLAccueil{.cle = QStringLiteral("l:") + QString::number(ch.id),
                                   .name = ch.name,
                                   .nomAffiche = noms.value(qsizetype(i)),
                                   .logo = ch.logo.value_or(QString()),
                                   .archive = ch.archive};
    }
    return cartes;
}

// The order of the blocks below is the order of the rails in the model, so moving a block moves
// its rail. Each genre string identifies its rail and is independent of the translated title.
ModeleDeLAccueil composer(HomeData &d, const ContexteDesCartes &c)
{
    const bool fr = c.francais;
    const Composition k{d, c};
    ModeleDeLAccueil m;

    for (const HeroAccueil &h : d.heros) {
        m.heros << diapositive(afficheDe(d, h, c));
    }

    // A rail without cards is left out, but for the banner and the
    // television rail, whose cards are read apart.
    const auto rail = [&m](const QString &genre, const QString &titre, const QString &voirTout,
                           QList<CarteDeLAccueil> cartes, bool memeVide = false) {
        // memeVide lets a rail in without cards; otherwise an empty list drops it, even when its
        // flag asked for it.
        if (!cartes.isEmpty() || memeVide)
            m.rails.push_back({.genre = genre, .titre = titre, .voirTout = voirTout, .cartes = std::move(cartes)});
    };

    if (d.railNouveautes && !d.nouveautes.empty()) {
        QList<CarteDeLAccueil> cartes;
        int i = 0;
        for (const VodItem &f : d.nouveautes) {
            const std::optional<TmdbInfo> info = d.info(QStringLiteral("movie"), f.groupKey);
            const std::optional<QString> qualite = qualityLabel(f);
            // Only 4K earns a badge. Any other quality, or none at all, compares unequal and
            // leaves it empty.
            cartes << CarteDeLAccueil{
                .cle = f.groupKey,
                .titre = f.cleanName,
                .sousTitre = genreDe(info, f.year).value_or(QString()),
                .image = (info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt).value_or(QString()),
                .badge = qualite == QStringLiteral("4K") ? QStringLiteral("4K") : QString(),
                .i = i++};
        }
        rail(QStringLiteral("nouveautes"), textes(fr).browseNewReleases(), {},
             std::move(cartes));
    }
    if (d.railResume) {
        QList<CarteDeLAccueil> cartes;
        // Entries with neither series nor film are skipped, but the index still counts them: if
        // entry 1 of 0 to 2 is skipped, the cards carry 0 and 2. An index thus finds its entry in
        // d.resume, not its place in the rail.
        for (int i = 0; i < int(d.resume.size()); ++i)
            if (d.resume[std::size_t(i)].series || d.resume[std::size_t(i)].vod)
                cartes << k.carteDeReprise(d.resume[std::size_t(i)], i);
        rail(QStringLiteral("reprise"), textes(fr).playerResume(), {}, std::move(cartes));
    }
    if (d.railFavorites) {
        QList<CarteDeLAccueil> cartes;
        // As in the resume rail, i is the position in d.maListe, and skipped entries leave gaps in
        // it.
        for (int i = 0; i < int(d.maListe.size()); ++i) {
            const FavoriMixte &f = d.maListe[std::size_t(i)];
            CarteDeLAccueil carte;
            if (f.film)
                carte = k.carteDeFilm(*f.film, i);
            else if (f.serie)
                carte = k.carteDeSerie(*f.serie, i);
            else
                continue;
            // Set in this rail alone; the same film or series shown elsewhere on the page has a
            // card that cannot be removed.
            carte.retirable = true;
            cartes << carte;
        }
        rail(QStringLiteral("maListe"), textes(fr).commonMyList(), {}, std::move(cartes));
    }
    if (!d.newEpisodes.empty()) {
        QList<CarteDeLAccueil> cartes;
        int i = 0;
        for (const NouvelEpisode &n : d.newEpisodes) {
            const SeriesItem &s = n.series;
            // The series' TMDB backdrop is preferred to the episode's still, the reverse of the
            // resume rail, where the resumed episode's still comes first.
            const std::optional<QString> image =
                premiere({k.fondTmdb(QStringLiteral("tv"), s.groupKey), n.episode.still, s.backdrop, s.cover});
            // Keyed by the episode rather than the series, so that two new episodes of one show do
            // not share a key. Season and number go in separate fields and the subtitle stays
            // empty.
            cartes << CarteDeLAccueil{.cle = episodeKey(n.episode),
                                      .titre = s.cleanName,
                                      .image = image.value_or(QString()),
                                      .saison = seasonShort(n.episode),
                                      .episode = episodeShort(n.episode),
                                      .i = i++};
        }
        rail(QStringLiteral("nouveauxEpisodes"),
             textes(fr).homeNewEpisodesFromYourShows(), {},
             std::move(cartes));
    }
    // The rail only marks the place and title; its cards come from cartesTelevision, hence the
    // empty list and the explicit permission to add it.
    if (!d.chaines.empty())
        rail(QStringLiteral("television"), titreTelevision(d, fr), QStringLiteral("/live"), {}, true);
    if (d.railRecentMovies) {
        QList<CarteDeLAccueil> cartes;
        for (int i = 0; i < int(d.recentMovies.size()); ++i)
            cartes << k.carteDeFilm(d.recentMovies[std::size_t(i)], i);
        rail(QStringLiteral("filmsRecents"),
             textes(fr).homeRecentlyAddedMovies(),
             QStringLiteral("/movies"), std::move(cartes));
    }
    // The banner has neither title nor cards of its own, so it too needs memeVide to be kept.
    if (d.aLaUne)
        rail(QStringLiteral("aLaUne"), QString(), {}, {}, true);
    if (d.railTopMovies) {
        QList<CarteDeLAccueil> cartes;
        const int n = int(d.topMovies.size());
        for (int i = 0; i < n; ++i) {
            const VodItem &f = d.topMovies[std::size_t(i)];
            CarteDeLAccueil carte = k.carteDeFilm(f, i);
            // This very version watched, not another of its group.
            carte.vu = d.clesVodVues.contains(vodKey(f));
            // Ranks start at 1 while indexes start at 0: the first of ten films has index 0, rank
            // 1 and length 10.
            carte.rang = i + 1;
            carte.longueur = n;
            cartes << carte;
        }
        // The title promises ten only when at least ten films are there; with 9 it says simply top
        // rated.
        rail(QStringLiteral("topFilms"),
             n < 10 ? textes(fr).homeTopRatedMovies()
                    : textes(fr).homeTop10MoviesOnQuelso(),
             {}, std::move(cartes));
    }
    if (!d.duNouveau.empty()) {
        QList<CarteDeLAccueil> cartes;
        // These are ordinary series cards, and their index points into d.duNouveau, not into the
        // episodes of the rail above.
        for (int i = 0; i < int(d.duNouveau.size()); ++i)
            cartes << k.carteDeSerie(d.duNouveau[std::size_t(i)], i);
        rail(QStringLiteral("duNouveau"), textes(fr).homeNewInYourShows(),
             {}, std::move(cartes));
    }
    if (d.railRecentSeries) {
        QList<CarteDeLAccueil> cartes;
        for (int i = 0; i < int(d.recentSeries.size()); ++i)
            cartes << k.carteDeSerie(d.recentSeries[std::size_t(i)], i);
        rail(QStringLiteral("seriesRecentes"),
             textes(fr).homeRecentlyAddedShows(),
             QStringLiteral("/series"), std::move(cartes));
    }
    if (d.railTopSeries) {
        QList<CarteDeLAccueil> cartes;
        const int n = int(d.topSeries.size());
        for (int i = 0; i < n; ++i) {
            // The watched mark stays that of the group, with no replacement as for the top films.
            CarteDeLAccueil carte = k.carteDeSerie(d.topSeries[std::size_t(i)], i);
            carte.rang = i + 1;
            carte.longueur = n;
            cartes << carte;
        }
        // The same threshold as for films, counted on the series alone, so one rail can announce
        // ten while the other does not.
        rail(QStringLiteral("topSeries"),
             n < 10 ? textes(fr).homeTopRatedShows()
                    : textes(fr).homeTop10ShowsOnQuelso(),
             {}, std::move(cartes));
    }
    return m;
}

} // namespace CartesAccueil

} // namespace quelso
