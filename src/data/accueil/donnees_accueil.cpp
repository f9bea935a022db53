/*
 * Builds the home snapshot on a worker, in a form the interface thread can hold without a
 * database. calculerAvec runs the steps of etapes() in order on a single HomeData, later steps
 * reading the lists that earlier ones left in its fields. completerPourLeFil then fills the info
 * and still caches while the handles are there, and pourLeFil copies the result without them, so
 * that later reads answer from the caches alone. The television rail is left out of that run:
 * DemandeDirect computes it, or just its programme guide, and poserDirect puts the answer into a
 * snapshot.
 */
#include "data/accueil/donnees_accueil.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "data/memoires/heros.h"

namespace quelso {

namespace {

// The type is part of the key because a film and a series may share a group key: "movie|dune" and
// "tv|dune" stay two entries.
QString cleDInfo(const QString &itemType, const QString &groupKey) { return itemType + u'|' + groupKey; }

const QString kFilm = QStringLiteral("movie");
const QString kSerie = QStringLiteral("tv");

} // namespace

const std::vector<HomeData::Etape> &HomeData::etapes()
{
    // The order is a dependency order. The hero steps need resume, newEpisodes, favSeries,
    // recentSeries and topSeries; etapeNouveautes needs recentMovies, and alaune needs topMovies.
    // depotTmdb stays last because it reads the heroes, aLaUne and the rail flags.
    static const std::vector<Etape> liste{
        {&HomeData::recentsFilms, QStringLiteral("recents.films")},
        {&HomeData::recentsSeries, QStringLiteral("recents.series")},
        {&HomeData::topsFilms, QStringLiteral("tops.films")},
        {&HomeData::topsSeries, QStringLiteral("tops.series")},
        {&HomeData::reprendre, QStringLiteral("reprendre")},
        {&HomeData::etapeMaListe, QStringLiteral("maListe")},
        {&HomeData::nouveauxEpisodes, QStringLiteral("nouveaux.episodes")},
        {&HomeData::herosEntames, QStringLiteral("heros.entames")},
        {&HomeData::herosChoix, QStringLiteral("heros.choix")},
        {&HomeData::herosMontage, QStringLiteral("heros.montage")},
        {&HomeData::railsVisibles, QStringLiteral("rails.visibles")},
        {&HomeData::etapeNouveautes, QStringLiteral("nouveautes")},
        {&HomeData::direct, QStringLiteral("direct")},
        {&HomeData::alaune, QStringLiteral("alaune")},
        {&HomeData::vusAilleurs, QStringLiteral("vus.ailleurs")},
        {&HomeData::vusFilms, QStringLiteral("vus.films")},
        {&HomeData::vusVersions, QStringLiteral("vus.versions")},
        {&HomeData::depotTmdb, QStringLiteral("depot.tmdb")},
    };
    return liste;
}

// ---- Computation ----------------------------------------------------------------

HomeData HomeData::calculer(EnvironnementDeFond &env, const std::optional<Profile> &profile)
{
    // Read from the worker's database, for this computation only; its writes
    // (the one-off rail migration) tell nobody.
    TorvPrefs prefs(env.db, [] {});
    HomeData donnees = calculerAvec(env, prefs, profile);
    // prefs is a local of this function, so the returned snapshot must not keep its address.
    donnees.prefs = nullptr;
    return donnees;
}

HomeData HomeData::calculerAvec(EnvironnementDeFond &env, TorvPrefs &prefs, const std::optional<Profile> &profile,
                                const MesureDesEtapes &mesure)
{
    HomeData d(&env.repo, &env.tmdb, &prefs, profile);
    Chrono chrono;
    for (const Etape &etape : etapes()) {
        // recentsSeries, the second step, sets this when there is neither film nor series; all
        // later steps are then skipped and their lists stay empty.
        if (d.sansVod)
            break;
        // The step stays in the list but is not played here; the rail comes from DemandeDirect or
        // is carried over with reprendreDirect.
        if (etape.faire == &HomeData::direct)
            continue;
        // Restarted for each step, so a slow one is logged under its own name. The milliseconds
        // are read after the callback, so they include the time spent in `mesure`.
        chrono.redemarrer();
        (d.*etape.faire)();
        if (mesure)
            mesure(etape.nom, chrono.ecouleNs());
        const qint64 ms = chrono.ecouleMs();
        if (ms >= kEtapeLenteMs)
            torvJournal(QStringLiteral("accueil: etape ") + etape.nom + u' ' + QString::number(ms)
                        + QStringLiteral("ms (hors fil)"));
    }
    // Must run before the handles are dropped: it is the last point where a missing record can
    // still be looked up.
    d.completerPourLeFil();
    return d;
}

// The calls to info and resumeStill are made for their side effect, filling `infos` and `stills`;
// their results are ignored. A title missing from these loops would have no record in the detached
// copy, unless an earlier step had already asked for it.
void HomeData::completerPourLeFil()
{
    for (const auto *films : {&recentMovies, &topMovies, &favMovies, &nouveautes}) {
        for (const VodItem &f : *films)
            info(kFilm, f.groupKey);
    }
    for (const ResumeEntry &r : resume) {
        if (r.vod)
            info(kFilm, r.vod->groupKey);
    }
    if (aLaUne)
        info(kFilm, aLaUne->groupKey);
    for (const auto *series : {&recentSeries, &topSeries, &favSeries, &duNouveau}) {
        for (const SeriesItem &s : *series)
            info(kSerie, s.groupKey);
    }
    for (const ResumeEntry &r : resume) {
        if (r.series)
            info(kSerie, r.series->groupKey);
    }
    for (const NouvelEpisode &n : newEpisodes)
        info(kSerie, n.series.groupKey);
    for (const HeroAccueil &h : heros)
        info(kSerie, h.series.groupKey);
    for (const ResumeEntry &r : resume)
        resumeStill(r);

    // Comes after all the lookups, so that every record gathered above is lightened. Empty answers
    // are kept as they are: they record that the title was asked for and had nothing.
    for (auto it = infos.begin(); it != infos.end(); ++it) {
        if (it.value())
            it.value() = allege(*it.value());
    }
    // Each hero holds its own copy of the record, taken in herosMontage, so lightening `infos`
    // does not reach it.
    for (HeroAccueil &h : heros) {
        if (h.tmdb)
            h.tmdb = allege(*h.tmdb);
    }
}

// Copies field by field into a fresh record, so a field not named here arrives with its default
// value. Anything more the home page is to read from a record has to be added to this list.
TmdbInfo HomeData::allege(const TmdbInfo &info)
{
    TmdbInfo leger;
    leger.tmdbId = info.tmdbId;
    leger.title = info.title;
    leger.poster = info.poster;
    leger.backdrop = info.backdrop;
    leger.overview = info.overview;
    leger.rating = info.rating;
    leger.genres = info.genres;
    leger.trailerKey = info.trailerKey;
    leger.tagline = info.tagline;
    leger.runtime = info.runtime;
    leger.releaseDate = info.releaseDate;
    leger.voteCount = info.voteCount;
    leger.director = info.director;
    leger.certification = info.certification;
    leger.logo = info.logo;
    leger.country = info.country;
    leger.origLang = info.origLang;
    leger.versionVisuels = info.versionVisuels;
    leger.nombreDeSaisons = info.nombreDeSaisons;
    // Cast, trailers, season names, crew, countries and certifications stay
    // behind; no details level and no next episode.
    leger.versionDetails = 0;
    return leger;
}

// The copy is explicit: a new field that the page reads must be added here or it is lost. The
// working fields of the hero steps (reprisesParSerie, candidatsHeros, clesHeros and the key sets)
// stay behind, so repriseDe finds nothing on the copy.
HomeData HomeData::pourLeFil() const
{
    // Null handles make info and resumeStill answer from the caches only, so the copy no longer
    // depends on the worker's environment.
    HomeData copie(nullptr, nullptr, nullptr, profile);
    copie.sansVod = sansVod;
    copie.aDesSources = aDesSources;
    copie.chainesSeules = chainesSeules;
    copie.recentMovies = recentMovies;
    copie.recentSeries = recentSeries;
    copie.topMovies = topMovies;
    copie.topSeries = topSeries;
    copie.resume = resume;
    copie.favMovies = favMovies;
    copie.favSeries = favSeries;
    copie.maListe = maListe;
    copie.duNouveau = duNouveau;
    copie.newEpisodes = newEpisodes;
    copie.heros = heros;
    copie.chaines = chaines;
    copie.aLaUne = aLaUne;
    copie.nouveautes = nouveautes;
    copie.directPret = directPret;
    copie.trending = trending;
    copie.historique = historique;
    copie.railResume = railResume;
    copie.railFavorites = railFavorites;
    copie.railRecentMovies = railRecentMovies;
    copie.railTopMovies = railTopMovies;
    copie.railRecentSeries = railRecentSeries;
    copie.railTopSeries = railTopSeries;
    copie.railNouveautes = railNouveautes;
    copie.clesVodVues = clesVodVues;
    copie.filmsVus = filmsVus;
    copie.reprisAilleurs = reprisAilleurs;
    copie.seriesVues = seriesVues;
    copie.aEnrichir = aEnrichir;
    copie.epg = epg;
    copie.infos = infos;
    copie.stills = stills;
    return copie;
}

// ---- Reads --------------------------------------------------------------------------

std::optional<TmdbInfo> HomeData::info(const QString &itemType, const QString &groupKey)
{
    const QString cle = cleDInfo(itemType, groupKey);
    const auto trouve = infos.constFind(cle);
    // An entry may hold an empty optional, meaning "asked, nothing known"; it counts as found and
    // avoids a second lookup.
    if (trouve != infos.constEnd())
        return *trouve;
    // On a detached copy a miss answers nothing and is not stored, so `infos` still tells what was
    // really looked up.
    if (!tmdb)
        return std::nullopt;
    std::optional<TmdbInfo> reponse = tmdb->cached(itemType, groupKey);
    infos.insert(cle, reponse);
    return reponse;
}

std::optional<QString> HomeData::resumeStill(const ResumeEntry &entree)
{
    // Only a series entry with its episode has a still; a film leaves here without taking a place
    // in the cache.
    if (!entree.series || !entree.episode)
        return std::nullopt;
    const auto trouve = stills.constFind(entree.itemKey);
    if (trouve != stills.constEnd())
        return *trouve;
    if (!repo)
        return std::nullopt;
    // As in info, an empty answer is stored too, here under the entry's item key.
    std::optional<QString> image = repo->episodeStill(*entree.series, *entree.episode);
    stills.insert(entree.itemKey, image);
    return image;
}

// A channel absent from the guide gives a default pair, which prochaineLimite reads as no
// programme.
MaintenantEtEnsuite HomeData::epgDe(const Channel &chaine) const { return epg.value(chaine.id); }

// Finds the next moment at which the guide shown goes out of date. At 20:10, with a current
// programme stopping at 20:45 on one channel and at 20:30 on another, the answer is 20:30. Without
// any later limit it is empty.
std::optional<QDateTime> HomeData::prochaineLimite(const QDateTime &maintenant) const
{
    std::optional<QDateTime> limite;
    const auto retenir = [&](const QDateTime &t) {
        // Strictly later than now: a limit equal to `maintenant` would be returned again at once
        // to a caller waiting for it.
        if (t.isValid() && t > maintenant && (!limite || t < *limite))
            limite = t;
    };
    for (const Channel &c : chaines) {
        const MaintenantEtEnsuite p = epgDe(c);
        if (p.first)
            retenir(p.first->stop);
        if (p.second)
            retenir(p.second->start);
    }
    return limite;
}

// Needs both a record and a backdrop that yields an address. It goes through info, so the answer
// is cached for the steps that follow.
bool HomeData::aUnFond(const QString &itemType, const QString &groupKey)
{
    const std::optional<TmdbInfo> fiche = info(itemType, groupKey);
    return fiche && tmdbImageUrl(fiche->backdrop, u"w1280").has_value();
}

// The pointer leads into reprisesParSerie and holds only until that list changes. herosEntames
// also calls this while filling the list, to keep one entry per series.
const ResumeEntry *HomeData::repriseDe(const QString &groupKey) const
{
    for (const auto &[cle, entree] : reprisesParSerie) {
        if (cle == groupKey)
            return &entree;
    }
    return nullptr;
}

// ---- Television rail ----------------------------------------------------------------

void HomeData::poserDirect(const ResultatDirect &resultat)
{
    // Without channels the result is a guide refresh only: the channels and their two flags stay
    // as they were.
    if (resultat.chaines) {
        chaines = *resultat.chaines;
        trending = resultat.trending;
        historique = resultat.historique;
        directPret = true;
    }
    // Replaced as a whole in both cases, so channels absent from the result lose their programmes.
    epg = resultat.epg;
}

// A computed snapshot arrives without its television rail; this carries over the one from another
// snapshot, the guide included.
void HomeData::reprendreDirect(const HomeData &source)
{
    chaines = source.chaines;
    trending = source.trending;
    historique = source.historique;
    directPret = source.directPret;
    epg = source.epg;
}

void HomeData::jouerDirect()
{
    // With no film or series, the channels to show are in chainesSeules and this rail is not
    // computed.
    if (sansVod)
        return;
    const Chrono chrono;
    direct();
    const qint64 ms = chrono.ecouleMs();
    if (ms >= kEtapeLenteMs)
        torvJournal(QStringLiteral("accueil: direct rafraichi en ") + QString::number(ms)
                    + QStringLiteral("ms (hors fil)"));
}

// ---- The steps -------------------------------------------------------------------

void HomeData::recentsFilms() { recentMovies = repo->recentMovies(); }

void HomeData::recentsSeries()
{
    recentSeries = repo->recentSeries();
    // Needs recentsFilms to have run first: both lists must be empty for the snapshot to count as
    // having no films or series.
    if (!recentMovies.empty() || !recentSeries.empty())
        return;
    chainesSeules = repo->channels(std::nullopt, kChainesSeulesMax);
    // Sources are looked at only when there is no channel either; with channels, aDesSources keeps
    // its initial value.
    if (chainesSeules->empty())
        aDesSources = !repo->sources().empty();
    sansVod = true;
}

void HomeData::topsFilms() { topMovies = repo->topMovies(); }

void HomeData::topsSeries() { topSeries = repo->topSeries(); }

void HomeData::reprendre()
{
    resume.clear();
    if (!profile)
        return;
    // Zero, also the default, means no expiry and is passed on as an empty optional; 30 is passed
    // on as 30.
    const int jours = prefs->entier(QStringLiteral("pref.resume_expiry_days"), 0);
    std::vector<ResumeEntry> entrees =
        repo->continueWatching(profile->id, jours == 0 ? std::nullopt : std::optional<qint64>(jours));
    for (ResumeEntry &e : entrees) {
        // Entries with neither a film nor a series are dropped, the others keep their order.
        if (e.vod || e.series)
            resume.push_back(std::move(e));
    }
}

void HomeData::etapeMaListe()
{
    maListe.clear();
    favMovies.clear();
    favSeries.clear();
    duNouveau.clear();
    if (!profile)
        return;
    ListesFavoris listes = repo->favoritesOf(profile->id);
    maListe = std::move(listes.mixte);
    favMovies = std::move(listes.films);
    favSeries = std::move(listes.series);
    const qint64 depuis = maintenantEnS() - kSemaineS;
    for (const SeriesItem &s : favSeries) {
        // A series without a date counts as 0 and so falls before the limit: it never enters
        // duNouveau.
        if (s.addedTs.value_or(0) >= depuis)
            duNouveau.push_back(s);
    }
    // Newest first, and series with the same date keep the order of the favourites: dates 100,
    // 300, 300 become 300, 300, 100.
    std::stable_sort(duNouveau.begin(), duNouveau.end(), [](const SeriesItem &a, const SeriesItem &b) {
        return a.addedTs.value_or(0) > b.addedTs.value_or(0);
    });
}

void HomeData::nouveauxEpisodes()
{
    newEpisodes.clear();
    if (profile)
        newEpisodes = repo->newEpisodesForFavorites(profile->id);
}

void HomeData::herosEntames()
{
    reprisesParSerie.clear();
    for (const ResumeEntry &r : resume) {
        // The first entry of a series wins, later ones are ignored. Requiring the series here is
        // what lets herosChoix dereference entree.series without a test.
        if (r.series && r.episode && !repriseDe(r.series->groupKey))
            reprisesParSerie.emplace_back(r.series->groupKey, r);
    }
    clesNouveauxEpisodes.clear();
    for (const NouvelEpisode &n : newEpisodes)
        clesNouveauxEpisodes.insert(n.series.groupKey);
    clesMaListe.clear();
    for (const SeriesItem &s : favSeries)
        clesMaListe.insert(s.groupKey);
    clesEntamees = profile ? repo->seriesEntameesGroupKeys(profile->id) : QSet<QString>();
}

void HomeData::herosChoix()
{
    // Pointers into lists that this step does not change, in order of preference: series being
    // resumed, new episodes, recent series, top series.
    std::vector<const SeriesItem *> reserve;
    for (const auto &[cle, entree] : reprisesParSerie)
        reserve.push_back(&*entree.series);
    for (const NouvelEpisode &n : newEpisodes)
        reserve.push_back(&n.series);
    for (const SeriesItem &s : recentSeries)
        reserve.push_back(&s);
    for (const SeriesItem &s : topSeries)
        reserve.push_back(&s);

    candidatsHeros.clear();
    EntreesDesHeros entrees;
    QStringList cles;
    for (const SeriesItem *s : reserve) {
        // The limit counts distinct series, since duplicates are skipped below. When it is
        // reached, the sources gathered last are the ones cut.
        if (cles.size() >= kCandidatsHerosMax)
            break;
        if (candidatsHeros.contains(s->groupKey))
            continue;
        // Kept by key because classerHeros hands back keys only; herosMontage finds the series
        // again here.
        candidatsHeros.insert(s->groupKey, *s);
        cles << s->groupKey;
        entrees.candidats.push_back(
            CandidatHeros{.addedTs = s->addedTs, .fondFournisseur = s->backdrop, .groupKey = s->groupKey});
    }
    entrees.nouveauxEpisodes = clesNouveauxEpisodes;
    entrees.maListe = clesMaListe;
    for (const auto &[cle, entree] : reprisesParSerie)
        entrees.enCours.insert(cle);
    entrees.entamees = clesEntamees;
    // One request for all the candidate keys, rather than one per series.
    entrees.faits = fichesHeros(*repo, cles, kSerie);
    entrees.maintenant = maintenantEnS();
    clesHeros = classerHeros(entrees);
}

void HomeData::herosMontage()
{
    heros.clear();
    const qint64 maintenant = maintenantEnS();
    // Follows the ranking of clesHeros, so the heroes come out in that order; a key without a
    // candidate is passed over.
    for (const QString &cle : std::as_const(clesHeros)) {
        const auto candidat = candidatsHeros.constFind(cle);
        if (candidat == candidatsHeros.constEnd())
            continue;
        const SeriesItem &serie = *candidat;
        HeroAccueil hero;
        hero.tmdb = info(kSerie, cle);
        if (const ResumeEntry *r = repriseDe(cle))
            hero.reprise = *r;
        // Without a date the age is empty and both date reasons are passed over. A date in the
        // future gives a negative age, which counts as this week.
        const std::optional<qint64> age =
            serie.addedTs ? std::optional<qint64>(maintenant - *serie.addedTs) : std::nullopt;
        // The first reason that holds wins. A favourite older than kSemaineS but within kMoisS
        // gets dansVotreListe, not ceMoisCi; one within kSemaineS gets cetteSemaine.
        if (hero.reprise)
            hero.raison = HeroRaison::reprise;
        else if (clesNouveauxEpisodes.contains(cle))
            hero.raison = HeroRaison::nouveauxEpisodes;
        else if (age && *age <= kSemaineS)
            hero.raison = HeroRaison::cetteSemaine;
        else if (clesMaListe.contains(cle))
            hero.raison = HeroRaison::dansVotreListe;
        else if (age && *age <= kMoisS)
            hero.raison = HeroRaison::ceMoisCi;
        else
            hero.raison = HeroRaison::serie;
        hero.series = serie;
        heros.push_back(std::move(hero));
    }
}

void HomeData::railsVisibles()
{
    // One read of the visible set (it may store the one-off migration).
    const QStringList visibles = prefs->homeRails();
    const auto visible = [&](const char *cle) { return visibles.contains(QLatin1StringView(cle)); };
    railResume = !resume.empty() && visible("resume");
    railFavorites = (!favMovies.empty() || !favSeries.empty()) && visible("favorites");
    // The only flag that does not look at its list: etapeNouveautes runs after this step, so the
    // flag may be true with an empty rail.
    railNouveautes = visible("nouveautes");
    railRecentMovies = !recentMovies.empty() && visible("recent_movies");
    railTopMovies = !topMovies.empty() && visible("top_movies");
    railRecentSeries = !recentSeries.empty() && visible("recent_series");
    railTopSeries = !topSeries.empty() && visible("top_series");
}

void HomeData::etapeNouveautes() { nouveautes = calculerNouveautes(); }

// Picks from the first recent films those with a backdrop, preferring the ones that match the year
// and label of the latest additions. With room for three and A, B, C, D where only B fails to
// match, the result is A, C, D; if D has no backdrop, it is A, C, B.
std::vector<VodItem> HomeData::calculerNouveautes()
{
    const ReperesDesAjouts reperes = repo->reperesDesDerniersAjouts();
    std::vector<VodItem> retenus;
    std::vector<VodItem> reserve;
    const qsizetype n = std::min<qsizetype>(kNouveautesScannees, static_cast<qsizetype>(recentMovies.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const VodItem &film = recentMovies[static_cast<size_t>(i)];
        if (!aUnFond(kFilm, film.groupKey))
            continue;
        // A year missing on either side does not count against the film; the label below follows
        // the same rule.
        const bool anneeOk = !reperes.annee || !film.year || *film.year >= *reperes.annee;
        // Only the first part of the label is compared: "4K · HDR" gives "4K", which must equal
        // the label of reperes exactly.
        const bool etiquetteOk =
            !reperes.etiquette || !film.versionLabel
            || film.versionLabel->split(QStringLiteral(" · ")).constFirst().trimmed() == *reperes.etiquette;
        if (anneeOk && etiquetteOk) {
            retenus.push_back(film);
            if (static_cast<int>(retenus.size()) >= kNouveautesMax)
                break;
        } else {
            reserve.push_back(film);
        }
    }
    // Films that missed a criterion fill the places left, in their original order; when the first
    // pass filled the list, nothing is added.
    for (const VodItem &film : reserve) {
        if (static_cast<int>(retenus.size()) >= kNouveautesMax)
            break;
        retenus.push_back(film);
    }
    return retenus;
}

void HomeData::direct()
{
    // Set even if no channel is found, so that "computed but empty" differs from "not computed
    // yet".
    directPret = true;
    std::vector<TendanceDuDirect> tendances = repo->trendingOnTv();
    trending = !tendances.empty();
    std::vector<Channel> vues;
    // The viewing history is read only when there are no trends, so `trending` and `historique`
    // are never both true. Both false means the plain channel list.
    if (!trending)
        vues = repo->mostWatchedChannels(profileId());
    historique = !vues.empty();
    chaines.clear();
    if (trending) {
        for (TendanceDuDirect &t : tendances)
            chaines.push_back(std::move(t.channel));
    } else if (historique) {
        chaines = std::move(vues);
    } else {
        chaines = repo->channels(std::nullopt, kChainesDuDirectMax);
    }
}

void HomeData::alaune()
{
    aLaUne.reset();
    const qsizetype n = std::min<qsizetype>(kFilmsALaUneMax, static_cast<qsizetype>(topMovies.size()));
    // Takes the first top film with a backdrop, among the first kFilmsALaUneMax. If none has one,
    // aLaUne stays empty and depotTmdb asks for the first top film instead.
    for (qsizetype i = 0; i < n; ++i) {
        const VodItem &film = topMovies[static_cast<size_t>(i)];
        if (aUnFond(kFilm, film.groupKey)) {
            aLaUne = film;
            return;
        }
    }
}

void HomeData::vusAilleurs()
{
    if (!profile)
        return;
    for (const QString &texte : repo->resumedElsewhere()) {
        // Only what follows the last bar is kept: "a|b|c" gives "c". A text without a bar is
        // ignored.
        const qsizetype barre = texte.lastIndexOf(u'|');
        if (barre >= 0)
            reprisAilleurs.insert(texte.mid(barre + 1));
    }
}

void HomeData::vusFilms()
{
    if (!profile)
        return;
    filmsVus = repo->vusParGroupe(profile->id, true);
    seriesVues = repo->seriesVuesGroupKeys(profile->id);
}

void HomeData::vusVersions()
{
    if (!profile)
        return;
    QStringList cles;
    // The watch table is queried with keys of the form "v:" plus the stream id, so stream 42 is
    // looked up as "v:42". Only the top films are asked for.
    for (const VodItem &f : topMovies)
        cles << QStringLiteral("v:") + f.streamId;
    clesVodVues = seenVodKeys(*repo, profile->id, cles);
}

// The order is the priority, since only the first titles are handed to the metadata worker: heroes
// first, then the featured film, then the rails. Titles are not deduplicated here, so a film in
// two rails appears twice.
void HomeData::depotTmdb()
{
    aEnrichir.clear();
    const auto film = [this](const VodItem &f) {
        aEnrichir.push_back({.cleanName = f.cleanName, .groupKey = f.groupKey, .itemType = kFilm, .year = f.year});
    };
    const auto serie = [this](const SeriesItem &s) {
        aEnrichir.push_back({.cleanName = s.cleanName, .groupKey = s.groupKey, .itemType = kSerie, .year = s.year});
    };
    for (const HeroAccueil &h : heros)
        serie(h.series);
    if (aLaUne)
        film(*aLaUne);
    else if (!topMovies.empty())
        film(topMovies.front());
    if (railResume) {
        for (const ResumeEntry &r : resume) {
            if (r.vod)
                film(*r.vod);
            else if (r.series)
                serie(*r.series);
        }
    }
    if (railFavorites) {
        std::for_each(favMovies.begin(), favMovies.end(), film);
        std::for_each(favSeries.begin(), favSeries.end(), serie);
    }
    // New favourites and new episodes are added whatever the rail flags say.
    std::for_each(duNouveau.begin(), duNouveau.end(), serie);
    for (const NouvelEpisode &n : newEpisodes)
        serie(n.series);
    // The nouveautes come out of recentMovies, and a film needs a backdrop to enter them, so the
    // whole list is requested for either rail.
    if (railRecentMovies || railNouveautes)
        std::for_each(recentMovies.begin(), recentMovies.end(), film);
    if (railTopMovies)
        std::for_each(topMovies.begin(), topMovies.end(), film);
    if (railRecentSeries)
        std::for_each(recentSeries.begin(), recentSeries.end(), serie);
    if (railTopSeries)
        std::for_each(topSeries.begin(), topSeries.end(), serie);
}

// ---- Requests ----------------------------------------------------------------------

QSet<QString> seenVodKeys(Repo &repo, qint64 profileId, const QStringList &itemKeys)
{
    QSet<QString> vus;
    if (itemKeys.isEmpty())
        return vus;
    QStringList marques;
    // The profile must stay first, as its placeholder comes before the list. Two keys give "IN
    // (?,?)" with three bound values: profile, first key, second key.
    Parametres parametres{profileId};
    for (const QString &cle : itemKeys) {
        marques << QStringLiteral("?");
        parametres.emplace_back(cle);
    }
    const std::vector<LigneSql> lignes = repo.db().connexion().lire(
        QStringLiteral("SELECT item_key FROM watch WHERE profile_id = ? AND item_type = 'vod' AND watched = 1 "
                       "AND item_key IN (")
            + marques.join(u',') + QStringLiteral(");"),
        parametres);
    for (const LigneSql &l : lignes) {
        if (l[0].type() == ValeurSql::Type::Texte)
            vus.insert(l[0].texte());
    }
    return vus;
}

HomeData DemandeAccueil::executer(EnvironnementDeFond &env) const
{
    // Detached while still on the worker, so the snapshot handed over carries no pointer into
    // `env`.
    return HomeData::calculer(env, profile).pourLeFil();
}

HomeData::ResultatDirect DemandeDirect::executer(EnvironnementDeFond &env) const
{
    HomeData::ResultatDirect resultat;
    std::vector<Channel> aLire;
    // Given channels, only their guide is read and resultat.chaines stays unset, which tells
    // poserDirect to keep its own. Otherwise the rail is computed first.
    if (chaines) {
        aLire = *chaines;
    } else {
        TorvPrefs prefs(env.db, [] {});
        HomeData d(&env.repo, &env.tmdb, &prefs, profile);
        d.jouerDirect();
        resultat.historique = d.historique;
        resultat.trending = d.trending;
        // Copied before the move on the next line empties d.chaines; the result needs the channels
        // as well as the guide loop.
        resultat.chaines = d.chaines;
        aLire = std::move(d.chaines);
    }
    // Keyed by channel id, as epgDe looks them up, though the programmes are found by guide id and
    // source.
    for (const Channel &c : aLire)
        resultat.epg.insert(c.id, env.repo.nowNext(c.epgId, c.sourceId));
    return resultat;
}

} // namespace quelso
