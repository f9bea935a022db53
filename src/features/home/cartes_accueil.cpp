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
    return QStringLiteral("S") + deuxChiffres(episode.season) + QStringLiteral(" · E") + deuxChiffres(episode.episode);
}

QString etiquette(const HeroAccueil &heros, bool fr)
{
    switch (heros.raison) {
    case HeroRaison::reprise: {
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
    case HeroRaison::serie:
        break;
    }
    return textes(fr).homeSeries();
}

std::optional<int> minutesRestantes(const WatchEntry &entree)
{
    if (entree.durationS <= 0)
        return std::nullopt;
    // In 64 bits: positions and durations are whatever the store holds.
    const qint64 reste = entree.durationS - entree.positionS;
    qint64 minutes = reste / 60;
    const qint64 secondes = reste % 60;
    if (secondes >= 30)
        ++minutes;
    else if (secondes <= -30)
        --minutes;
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
    if (reste < 60)
        return textes(fr).commonSecondsLeft(QString::number(std::max<qint64>(reste, 0)));
    return textes(fr).commonMinutesLeft(QString::number(*n));
}

std::optional<QString> genreDe(const std::optional<TmdbInfo> &info, std::optional<qint64> annee)
{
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
    if (!profil)
        return {};
    const qint64 id = profil->id;
    const bool vu = movies ? d.filmsVus.contains(groupKey) : d.seriesVues.contains(groupKey);
    bool dans = false;
    if (movies)
        dans = std::any_of(d.favMovies.begin(), d.favMovies.end(), [&](const VodItem &f) { return f.groupKey == groupKey; });
    else
        dans = std::any_of(d.favSeries.begin(), d.favSeries.end(),
                           [&](const SeriesItem &s) { return s.groupKey == groupKey; });
    Repo *r = &repo;
    std::vector<EntreeDeMenu> liste;
    liste.push_back({vu ? QStringLiteral("remove_done") : QStringLiteral("check_circle_outline"),
                     vu ? textes(fr).browseMarkAsUnwatched()
                        : textes(fr).browseMarkAsWatched(),
                     [r, id, groupKey, movies, vu, bump] {
                         r->markWorkWatched(id, groupKey, movies, !vu);
                         bump();
                     }});
    if (dans) {
        liste.push_back({QStringLiteral("bookmark_remove"),
                         textes(fr).browseRemoveFromMyList(),
                         [r, id, groupKey, movies, bump] {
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

bool carteDuTelephone(const Mesures &m) { return !m.salon && m.largeur < 560; }

double resumeCardWidth(const Mesures &m)
{
    const double large = 300 * m.echelle;
    return carteDuTelephone(m) ? std::min(large, (m.largeur - m.marge) / 1.85) : large;
}

double resumeImageHeight(const Mesures &m) { return resumeCardWidth(m) * 9 / 16; }

double resumeRailHeight(const Mesures &m) { return resumeImageHeight(m) + 64 * m.echelle; }

double spotlightCardWidth(const Mesures &m)
{
    const double disponible = m.largeur - 2 * m.marge - 24;
    const double large = 400 * m.echelle;
    return large < disponible ? large : std::max(disponible, 200.0);
}

double spotlightImageHeight(const Mesures &m) { return spotlightCardWidth(m) * 9 / 16; }

double spotlightRailHeight(const Mesures &m)
{
    return (spotlightImageHeight(m) + titleBlockHeight(m)) * (m.salon ? 1.08 : 1.04) + 8;
}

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
        a.fondNet = tmdbImageUrl(info->backdrop, u"original");
        if (!info->genres.isEmpty())
            a.genres = info->genres.mid(0, 2).join(QStringLiteral(" · "));
        a.logo = tmdbImageUrl(info->logo, u"w500");
    }
    a.fond = premiere({info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt, serie.backdrop});
    if (c.profil) {
        // A change still waiting in the journal wins over the snapshot.
        const std::optional<bool> enAttente = c.favoriEnAttente ? c.favoriEnAttente(serie.groupKey) : std::nullopt;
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
    a.synopsis = premiere({info ? info->overview : std::nullopt, serie.plot});
    if (a.synopsis)
        a.synopsis = texteSansBalises(*a.synopsis);
    return a;
}

QVariantMap versQml(const AfficheDuHeros &a)
{
    QVariantMap m{{QStringLiteral("cle"), a.cle},
                  {QStringLiteral("titre"), a.titre},
                  {QStringLiteral("etiquette"), a.etiquette},
                  {QStringLiteral("puces"), a.puces}};
    const auto poser = [&m](const char *nom, const std::optional<QString> &v) {
        if (v)
            m.insert(QString::fromLatin1(nom), *v);
    };
    poser("badge", a.badge);
    poser("fond", a.fond);
    poser("fondNet", a.fondNet);
    poser("genres", a.genres);
    poser("logo", a.logo);
    poser("synopsis", a.synopsis);
    if (a.maListe)
        m.insert(QStringLiteral("dans"), *a.maListe);
    if (a.reprise)
        m.insert(QStringLiteral("reprise"),
                 QVariantMap{{QStringLiteral("progression"), a.reprise->progression},
                             {QStringLiteral("resteMin"), a.reprise->resteMin ? QVariant(*a.reprise->resteMin) : QVariant()}});
    return m;
}

// ---- Rails ------------------------------------------------------------------------------------

namespace {

struct Composition {
    HomeData &d;
    const ContexteDesCartes &c;

    QVariantMap carteDAffiche(const QString &titre, const std::optional<QString> &affiche,
                              const std::optional<TmdbInfo> &info, std::optional<qint64> annee, bool vu, bool film,
                              const QString &cle, int i) const
    {
        QVariantList secours;
        if (std::optional<QString> p = info ? tmdbImageUrl(info->poster, u"w500") : std::nullopt)
            secours << *p;
        return {{QStringLiteral("titre"), titre},
                {QStringLiteral("affiche"), affiche.value_or(QString())},
                {QStringLiteral("secours"), secours},
                {QStringLiteral("sousTitre"), genreDe(info, annee).value_or(QString())},
                {QStringLiteral("annee"), annee && *annee > 0 ? QVariant(*annee) : QVariant()},
                {QStringLiteral("vu"), vu},
                {QStringLiteral("film"), film},
                {QStringLiteral("cle"), cle},
                {QStringLiteral("i"), i}};
    }
    QVariantMap carteDeFilm(const VodItem &f, int i) const
    {
        return carteDAffiche(f.cleanName, f.icon, d.info(QStringLiteral("movie"), f.groupKey), f.year,
                             d.filmsVus.contains(f.groupKey), true, f.groupKey, i);
    }
    QVariantMap carteDeSerie(const SeriesItem &s, int i) const
    {
        return carteDAffiche(s.cleanName, s.cover, d.info(QStringLiteral("tv"), s.groupKey), s.year,
                             d.seriesVues.contains(s.groupKey), false, s.groupKey, i);
    }
    std::optional<QString> fondTmdb(const QString &type, const QString &cle) const
    {
        const std::optional<TmdbInfo> info = d.info(type, cle);
        return info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt;
    }

    QVariantMap carteDeReprise(const ResumeEntry &r, int i) const
    {
        const bool fr = c.francais;
        const bool ailleurs = d.reprisAilleurs.contains(r.itemKey);
        QString titre;
        QString sousTitre;
        std::optional<QString> image;
        QVariantList secours;
        if (r.series) {
            const SeriesItem &s = *r.series;
            titre = s.cleanName;
            if (r.episode)
                sousTitre = episodeBadge(*r.episode);
            else
                sousTitre = r.sondageEpuise ? textes(fr).browseEpisodeUnavailable()
                                            : textes(fr).browseFetchingTheEpisode();
            if (ailleurs)
                sousTitre += QStringLiteral("  ·  ") + reprisAilleurs(fr);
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
            image = premiere({fondTmdb(QStringLiteral("movie"), f.groupKey), f.icon});
        }
        return {{QStringLiteral("cle"), r.itemKey},
                {QStringLiteral("titre"), titre},
                {QStringLiteral("sousTitre"), sousTitre},
                {QStringLiteral("reste"), minutesLeft(r.entry, fr).value_or(QString())},
                {QStringLiteral("image"), image.value_or(QString())},
                {QStringLiteral("secours"), secours},
                {QStringLiteral("progression"), r.entry.progress()},
                {QStringLiteral("i"), i}};
    }
};

} // namespace

QString titreTelevision(const HomeData &d, bool fr)
{
    if (d.trending)
        return textes(fr).homeOnTvRightNow();
    if (d.historique)
        return textes(fr).homeMostWatchedChannels();
    return textes(fr).homeTvChannels();
}

QVariantList cartesTelevision(const HomeData &d)
{
    QVariantList cartes;
    cartes.reserve(qsizetype(d.chaines.size()));
    const QStringList noms = nomsDeChaines(d.chaines);
    for (std::size_t i = 0; i < d.chaines.size(); ++i) {
        const Channel &ch = d.chaines[i];
        cartes << QVariantMap{{QStringLiteral("cle"), QString(QStringLiteral("l:") + QString::number(ch.id))},
                              {QStringLiteral("name"), ch.name},
                              {QStringLiteral("nomAffiche"), noms.value(qsizetype(i))},
                              {QStringLiteral("logo"), ch.logo.value_or(QString())},
                              {QStringLiteral("archive"), ch.archive}};
    }
    return cartes;
}

ModeleDeLAccueil composer(HomeData &d, const ContexteDesCartes &c)
{
    const bool fr = c.francais;
    const Composition k{d, c};
    ModeleDeLAccueil m;

    for (const HeroAccueil &h : d.heros) {
        m.heros << versQml(afficheDe(d, h, c));
    }

    const auto rail = [&m](const QString &genre, const QString &titre, const QString &voirTout, QVariantList cartes) {
        if (!cartes.isEmpty() || genre == QLatin1String("aLaUne"))
            m.rails.push_back({genre, titre, voirTout, std::move(cartes)});
    };

    if (d.railNouveautes && !d.nouveautes.empty()) {
        QVariantList cartes;
        int i = 0;
        for (const VodItem &f : d.nouveautes) {
            const std::optional<TmdbInfo> info = d.info(QStringLiteral("movie"), f.groupKey);
            const std::optional<QString> qualite = qualityLabel(f);
            cartes << QVariantMap{
                {QStringLiteral("cle"), f.groupKey},
                {QStringLiteral("titre"), f.cleanName},
                {QStringLiteral("sousTitre"), genreDe(info, f.year).value_or(QString())},
                {QStringLiteral("image"), (info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt).value_or(QString())},
                {QStringLiteral("badge"), qualite == QStringLiteral("4K") ? QStringLiteral("4K") : QString()},
                {QStringLiteral("i"), i++}};
        }
        rail(QStringLiteral("nouveautes"), textes(fr).browseNewReleases(), {},
             std::move(cartes));
    }
    if (d.railResume) {
        QVariantList cartes;
        for (int i = 0; i < int(d.resume.size()); ++i)
            if (d.resume[std::size_t(i)].series || d.resume[std::size_t(i)].vod)
                cartes << k.carteDeReprise(d.resume[std::size_t(i)], i);
        rail(QStringLiteral("reprise"), textes(fr).playerResume(), {}, std::move(cartes));
    }
    if (d.railFavorites) {
        QVariantList cartes;
        for (int i = 0; i < int(d.maListe.size()); ++i) {
            const FavoriMixte &f = d.maListe[std::size_t(i)];
            QVariantMap carte;
            if (f.film)
                carte = k.carteDeFilm(*f.film, i);
            else if (f.serie)
                carte = k.carteDeSerie(*f.serie, i);
            else
                continue;
            carte.insert(QStringLiteral("retirable"), true);
            cartes << carte;
        }
        rail(QStringLiteral("maListe"), textes(fr).commonMyList(), {}, std::move(cartes));
    }
    if (!d.newEpisodes.empty()) {
        QVariantList cartes;
        int i = 0;
        for (const NouvelEpisode &n : d.newEpisodes) {
            const SeriesItem &s = n.series;
            const std::optional<QString> image =
                premiere({k.fondTmdb(QStringLiteral("tv"), s.groupKey), n.episode.still, s.backdrop, s.cover});
            cartes << QVariantMap{{QStringLiteral("cle"), episodeKey(n.episode)},
                                  {QStringLiteral("titre"), s.cleanName},
                                  {QStringLiteral("saison"), seasonShort(n.episode)},
                                  {QStringLiteral("episode"), episodeShort(n.episode)},
                                  {QStringLiteral("image"), image.value_or(QString())},
                                  {QStringLiteral("i"), i++}};
        }
        rail(QStringLiteral("nouveauxEpisodes"),
             textes(fr).homeNewEpisodesFromYourShows(), {},
             std::move(cartes));
    }
    if (!d.chaines.empty())
        rail(QStringLiteral("television"), titreTelevision(d, fr), QStringLiteral("/live"), cartesTelevision(d));
    if (d.railRecentMovies) {
        QVariantList cartes;
        for (int i = 0; i < int(d.recentMovies.size()); ++i)
            cartes << k.carteDeFilm(d.recentMovies[std::size_t(i)], i);
        rail(QStringLiteral("filmsRecents"),
             textes(fr).homeRecentlyAddedMovies(),
             QStringLiteral("/movies"), std::move(cartes));
    }
    if (d.aLaUne)
        rail(QStringLiteral("aLaUne"), QString(), {}, {});
    if (d.railTopMovies) {
        QVariantList cartes;
        const int n = int(d.topMovies.size());
        for (int i = 0; i < n; ++i) {
            const VodItem &f = d.topMovies[std::size_t(i)];
            QVariantMap carte = k.carteDeFilm(f, i);
            // This very version watched, not another of its group.
            carte.insert(QStringLiteral("vu"), d.clesVodVues.contains(vodKey(f)));
            carte.insert(QStringLiteral("rang"), i + 1);
            carte.insert(QStringLiteral("longueur"), n);
            cartes << carte;
        }
        rail(QStringLiteral("topFilms"),
             n < 10 ? textes(fr).homeTopRatedMovies()
                    : textes(fr).homeTop10MoviesOnQuelso(),
             {}, std::move(cartes));
    }
    if (!d.duNouveau.empty()) {
        QVariantList cartes;
        for (int i = 0; i < int(d.duNouveau.size()); ++i)
            cartes << k.carteDeSerie(d.duNouveau[std::size_t(i)], i);
        rail(QStringLiteral("duNouveau"), textes(fr).homeNewInYourShows(),
             {}, std::move(cartes));
    }
    if (d.railRecentSeries) {
        QVariantList cartes;
        for (int i = 0; i < int(d.recentSeries.size()); ++i)
            cartes << k.carteDeSerie(d.recentSeries[std::size_t(i)], i);
        rail(QStringLiteral("seriesRecentes"),
             textes(fr).homeRecentlyAddedShows(),
             QStringLiteral("/series"), std::move(cartes));
    }
    if (d.railTopSeries) {
        QVariantList cartes;
        const int n = int(d.topSeries.size());
        for (int i = 0; i < n; ++i) {
            QVariantMap carte = k.carteDeSerie(d.topSeries[std::size_t(i)], i);
            carte.insert(QStringLiteral("rang"), i + 1);
            carte.insert(QStringLiteral("longueur"), n);
            cartes << carte;
        }
        rail(QStringLiteral("topSeries"),
             n < 10 ? textes(fr).homeTopRatedShows()
                    : textes(fr).homeTop10ShowsOnQuelso(),
             {}, std::move(cartes));
    }
    return m;
}

} // namespace CartesAccueil

} // namespace quelso
