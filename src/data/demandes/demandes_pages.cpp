/*
 * Builds the answers to the browse screens' requests as plain value structures, filled from the
 * environment's repository and its TMDB client. The two page functions gather everything a page
 * draws in one pass, and executer runs them inside a timed call. Grid pages go through
 * pageOuRefus, which turns a failed Bayesian ranking into a flag instead of an exception.
 * DemandeNotesBayesiennes is the other half of that refusal: it supplies the ratings and
 * parameters a screen needs to rank the works itself.
 */
#include "data/demandes/demandes_pages.h"

#include "core/erreur.h"
#include "core/journal.h"
#include "data/memoires/heros.h"
#include "data/metadata/tmdb_info.h"

#include <mutex>

namespace quelso {

namespace {

constexpr qint64 kPageLenteMs = 250;
// Compared exactly with the request's tri, so a screen must send this very spelling; with any
// other, a failure is rethrown instead of becoming a refusal.
const QString kTriBayesien = QStringLiteral("BAYES DESC");

// The first address that is there and not empty.
std::optional<QString> premiere(std::initializer_list<std::optional<QString>> adresses)
{
    // List order is priority order. The candidates are all computed before the call, so nothing
    // costly should be put in the list.
    for (const std::optional<QString> &a : adresses) {
        if (a && !a->isEmpty())
            return a;
    }
    return std::nullopt;
}

// One grid page; a Bayesian order that the repository cannot serve is
// answered as a refusal, so that the screen ranks the grid itself.
template <class T, class Lire>
PageDeGrille<T> pageOuRefus(const RequeteGrille &requete, Lire lire)
{
    try {
        PageDOeuvres<T> page = lire();
        // The fields follow the order of PageDeGrille: aSuite, items, refuse.
        return {page.aSuite, std::move(page.items), false};
    } catch (const std::exception &e) {
        // Under the other orders the screen has no ranking of its own to fall back on here, so the
        // original exception goes on to the caller.
        if (requete.tri != kTriBayesien)
            throw;
        torvJournal(QStringLiteral("grille: classement bayesien refuse par le depot (") + texteDeLErreur(e)
                    + QLatin1Char(')'));
        // An empty page with refuse set. The caller must test refuse first, or it would take this
        // for a grid without works.
        return {false, {}, true};
    }
}

} // namespace

QString fileDeGrille(QStringView grille, const RequeteGrille &requete)
{
    // With "grille.films", offset 0 gives "grille.films", while offset 60 and offset 120 both give
    // "grille.films.suite": later pages share one queue.
    return requete.offset == 0 ? grille.toString() : grille + QStringLiteral(".suite");
}

// ---- The two pages ----------------------------------------------------------------------------

DonneesPageFilms calculerPageFilms(EnvironnementDeFond &env, std::optional<int> expiration,
                                   std::optional<qint64> profil)
{
    Repo &repo = env.repo;
    DonneesPageFilms page;
    // Without a profile, vus, reprises and favoris stay empty; the other fields are still filled.
    if (profil)
        page.vus = repo.vusParGroupe(*profil, true);
    page.categories = repo.categories(QStringLiteral("vod"));
    page.genres = repo.genresComptes(QStringLiteral("movie"));
    page.top = repo.topMovies();
    if (profil) {
        // Widens the type only: no expiry stays none and does not become 0 days.
        const std::optional<qint64> jours = expiration ? std::optional<qint64>(*expiration) : std::nullopt;
        // Taken by non-const reference because the film is moved out of the entry at the end of
        // the loop body.
        for (ResumeEntry &r : repo.continueWatching(*profil, jours)) {
            // The resume list mixes films and series; calculerPageSeries keeps the entries this
            // loop drops.
            if (!r.vod)
                continue;
            std::optional<QString> image;
            if (const std::optional<CacheRow> fiche = env.tmdb.read(QStringLiteral("movie"), r.vod->groupKey);
                fiche && fiche->info && fiche->info->backdrop && !fiche->info->backdrop->isEmpty())
                image = tmdbImageUrl(fiche->info->backdrop, u"w1280");
            // Reached when the cached record, its info or its backdrop is missing, or the backdrop
            // is empty.
            if (!image)
                image = r.vod->icon;
            // The film is moved only here, after its groupKey and icon have been read; moving it
            // earlier would leave those reads on an emptied object.
            page.reprises.push_back(RepriseDeFilm{r.entry, std::move(image), std::move(*r.vod)});
        }
    }
    // Asked for even without a profile: the repository receives the optional itself, unlike the
    // guarded calls around it.
    page.rangees = repo.movieRails(profil);
    if (profil)
        page.favoris = repo.favoritesOf(*profil).films;
    page.comptes.total = repo.totauxAffichables().vod;
    page.comptes.sansGenre = repo.oeuvresSansGenre(QStringLiteral("movie"));
    page.comptes.fiables = repo.comptesFiables();
    return page;
}

DonneesPageSeries calculerPageSeries(EnvironnementDeFond &env, std::optional<int> expiration,
                                     std::optional<qint64> profil)
{
    Repo &repo = env.repo;
    DonneesPageSeries page;
    if (profil)
        page.vues = repo.seriesVuesGroupKeys(*profil);
    page.categories = repo.categories(QStringLiteral("series"));
    page.genres = repo.genresComptes(QStringLiteral("tv"));
    page.top = repo.topSeries();
    if (profil) {
        const std::optional<qint64> jours = expiration ? std::optional<qint64>(*expiration) : std::nullopt;
        for (const ResumeEntry &r : repo.continueWatching(*profil, jours)) {
            if (!r.series)
                continue;
            const SeriesItem &serie = *r.series;
            std::optional<QString> image;
            // The episode's still comes first; the cached TMDB record is read only when this gives
            // nothing.
            if (r.episode)
                image = repo.episodeStill(serie, *r.episode);
            // An empty address counts as missing, otherwise the card would keep a blank image and
            // never try the others.
            if (!image || image->isEmpty()) {
                std::optional<QString> fond;
                if (const std::optional<CacheRow> fiche = env.tmdb.read(QStringLiteral("tv"), serie.groupKey);
                    fiche && fiche->info)
                    fond = tmdbImageUrl(fiche->info->backdrop, u"w1280");
                // Falls back in order: TMDB backdrop, the episode's own still, series backdrop,
                // cover. With no backdrop in the cache, an empty still and a series backdrop
                // "b.jpg", the card gets "b.jpg". An empty backdrop address needs no test above,
                // since premiere skips it.
                image = premiere({fond, r.episode ? r.episode->still : std::nullopt, serie.backdrop, serie.cover});
            }
            // Positional initialisation: the order must follow the fields of RepriseDePage.
            page.reprises.push_back(
                RepriseDePage{r.entry, r.episode, image, r.itemKey, r.itemType, serie, r.sondageEpuise});
        }
    }
    page.rangees = repo.seriesRails(profil);
    if (profil)
        page.favoris = repo.favoritesOf(*profil).series;
    page.comptes.total = repo.totauxAffichables().series;
    page.comptes.sansGenre = repo.oeuvresSansGenre(QStringLiteral("tv"));
    page.comptes.fiables = repo.comptesFiables();
    return page;
}

DonneesPageFilms DemandePageFilms::executer(EnvironnementDeFond &env) const
{
    return torvChrono(
        QStringLiteral("page films (hors fil)"), [&] { return calculerPageFilms(env, joursDeReprise, profileId); },
        kPageLenteMs);
}

DonneesPageSeries DemandePageSeries::executer(EnvironnementDeFond &env) const
{
    return torvChrono(
        QStringLiteral("page series (hors fil)"), [&] { return calculerPageSeries(env, joursDeReprise, profileId); },
        kPageLenteMs);
}

// ---- Grids --------------------------------------------------------------------------------------

PageDeGrille<VodItem> DemandeGrilleFilms::executer(EnvironnementDeFond &env) const
{
    const RequeteGrille &r = requete;
    // The item type is spelled out because no parameter of pageOuRefus lets the compiler deduce
    // it. The lambda delays the repository call until it runs inside the try block.
    return pageOuRefus<VodItem>(r, [&] {
        return env.repo.moviesPage(r.catId, r.genre, r.limit, r.offset, r.qualite, r.sansGenre, r.tri, r.version);
    });
}

PageDeGrille<SeriesItem> DemandeGrilleSeries::executer(EnvironnementDeFond &env) const
{
    const RequeteGrille &r = requete;
    return pageOuRefus<SeriesItem>(r, [&] {
        return env.repo.seriesBrowsePage(r.catId, r.genre, r.limit, r.offset, r.qualite, r.sansGenre, r.tri,
                                         r.version);
    });
}

NotesBayesiennes DemandeNotesBayesiennes::executer(EnvironnementDeFond &env) const
{
    NotesBayesiennes notes;
    // Every itemType other than "movie" is handled as series.
    notes.parametres = env.repo.parametresBayesiens(itemType == u"movie" ? Genre::vod : Genre::series);
    // Without parameters no ranking can be computed, so the ratings are not looked up and fiches
    // stays empty.
    if (!notes.parametres)
        return notes;
    const QMap<QString, FaitsDeHeros> faits = fichesHeros(env.repo, groupKeys, itemType);
    // A requested key that fichesHeros does not return is absent from fiches, rather than present
    // with a rating of 0.
    for (auto it = faits.constBegin(); it != faits.constEnd(); ++it)
        notes.fiches.insert(it.key(), NoteDOeuvre{it->note, int(it->votes)});
    return notes;
}

QHash<QString, QString> DemandeAffichesNeuves::executer(EnvironnementDeFond &env) const
{
    QHash<QString, QString> affiches;
    for (auto it = cles.constBegin(); it != cles.constEnd(); ++it) {
        for (const QString &cle : env.tmdb.cachedKeys(it.key(), it.value())) {
            const std::optional<VisuelsEnCache> visuels = env.tmdb.cachedVisuals(it.key(), cle);
            // Works still without a poster are left out, so a key in the answer always comes with
            // a non-empty address.
            if (visuels && visuels->poster && !visuels->poster->isEmpty())
                affiches.insert(cle, *visuels->poster);
        }
    }
    return affiches;
}

} // namespace quelso
