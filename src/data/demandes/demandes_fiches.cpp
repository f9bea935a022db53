/*
 * Reads what a film or series page shows and settles which version of the title it opens on. The
 * reading finds the requested record, gathers its versions, picks a default by language unless the
 * request names a version, and then looks up similar titles, saga, TMDB data, novelty and
 * remembered tracks for the version chosen, not for the one requested. What belongs to a profile
 * is read only when one is given. For series, episode titles are counted first, because they
 * decide whether a version's label can be believed. The smaller requests at the end repeat single
 * steps of this work.
 */
#include "data/demandes/demandes_fiches.h"

#include "core/regex_ecma.h"
#include "data/naming.h"

#include <QDateTime>

namespace quelso {

namespace {

// Two weeks in seconds: 14 × 86,400.
constexpr qint64 kFenetreDeNouveauteS = 1'209'600;

const RegexEcma &jetonsFr()
{
    // The word boundaries keep "FR" from matching inside "VOSTFR", which must not count as French.
    // The expression is built on the first call and then reused.
    static const RegexEcma re(u"\\b(FR|VF|VFF|TRUEFRENCH|FRENCH)\\b");
    return re;
}

const RegexEcma &jetonsEtrangers()
{
    static const RegexEcma re(u"\\b(LEG|VOSTFR|VOSTA|VOST|VO|EN|US|UK)\\b");
    return re;
}

const RegexEcma &jetonFr()
{
    static const RegexEcma re(u"\\bFR\\b");
    return re;
}

template <class T>
T versionChoisie(const std::vector<T> &versions, const T &parDefaut, std::optional<qint64> versionPk)
{
    // A version id that is not in the list falls back to the default, so an outdated id still
    // opens the page. The default is also the answer when the list is empty.
    const qint64 voulue = versionPk.value_or(parDefaut.id);
    for (const T &v : versions) {
        if (v.id == voulue)
            return v;
    }
    return parDefaut;
}

QStringList clesDe(const std::vector<VodItem> &films)
{
    QStringList cles;
    for (const VodItem &f : films)
        cles << f.groupKey;
    return cles;
}

QStringList clesDe(const std::vector<SeriesItem> &series)
{
    QStringList cles;
    for (const SeriesItem &s : series)
        cles << s.groupKey;
    return cles;
}

PistesMemorisees pistesDe(Repo &repo, const QString &cle)
{
    auto [audio, sousTitres] = repo.pistesMemorisees(cle);
    return {std::move(audio), std::move(sousTitres)};
}

template <class Fiche>
Fiche copieDe(const Fiche &fiche, const ChangementsDeFiche &changements)
{
    // A change that is not set leaves its field as it was; the original record is not touched.
    Fiche copie = fiche;
    if (changements.favori)
        copie.favori = *changements.favori;
    if (changements.tmdb)
        copie.tmdb = *changements.tmdb;
    return copie;
}

} // namespace

std::optional<QString> episodeEnCours(const std::vector<Episode> &episodes,
                                      const QHash<QString, WatchEntry> &progressions)
{
    std::optional<QString> choisi;
    if (progressions.isEmpty())
        return choisi;
    QDateTime plusRecent;
    for (const Episode &e : episodes) {
        const auto it = progressions.constFind(episodeKey(e));
        if (it == progressions.constEnd() || !it->aReprendre())
            continue;
        // Keeps the most recently updated episode among those to resume. Testing `choisi` first
        // admits the first candidate while `plusRecent` is still an invalid date, and on equal
        // dates the earlier episode in the list stays.
        if (!choisi || it->updatedAt > plusRecent) {
            choisi = it.key();
            plusRecent = it->updatedAt;
        }
    }
    return choisi;
}

FicheFilm FicheFilm::copie(const ChangementsDeFiche &changements) const { return copieDe(*this, changements); }
FicheSerie FicheSerie::copie(const ChangementsDeFiche &changements) const { return copieDe(*this, changements); }

ApercuFiche ApercuFiche::film(const VodItem &film)
{
    return {film.cleanName, film.icon, film.backdrop, film.year, film.rating, film.plot};
}

ApercuFiche ApercuFiche::serie(const SeriesItem &serie)
{
    return {serie.cleanName, serie.cover, serie.backdrop, serie.year, serie.rating, serie.plot};
}

bool estFr(const QString &libelle) { return jetonsFr().trouve(libelle.toUpper()); }

bool marqueEtranger(const QString &libelle)
{
    // French wins when both kinds of token are present: "VO FR" is not foreign, while "VOSTFR" is.
    return jetonsEtrangers().trouve(libelle.toUpper()) && !estFr(libelle);
}

QString libelleHonnete(const QString &libelle, const ComptesDeVersion &comptes)
{
    // Only a strict majority of subtitled episodes changes the label: 6 of 10 does, 5 of 10 does
    // not. Doubling the count avoids a division that would round. A version without episodes keeps
    // its label.
    if (comptes.total <= 0 || 2 * comptes.vost <= comptes.total)
        return libelle;
    if (libelle.toUpper().contains(u"VOST"))
        return libelle;
    // With such a majority "FR HD" becomes "VOSTFR HD", and a label without that token, such as
    // "HD", becomes "VOSTFR · HD".
    if (jetonFr().trouve(libelle))
        return jetonFr().remplacerTout(libelle, u"VOSTFR");
    return QStringLiteral("VOSTFR · ") + libelle;
}

VodItem versionFilmParDefaut(const std::vector<VodItem> &versions, const VodItem &demande)
{
    // Only a request marked as foreign is moved to another version; one without a label stays as
    // asked. The first French version in list order is taken.
    if (!marqueEtranger(demande.versionLabel.value_or(QString())))
        return demande;
    for (const VodItem &v : versions) {
        if (estFr(v.versionLabel.value_or(QString())))
            return v;
    }
    return demande;
}

SeriesItem versionSerieParDefaut(const std::vector<SeriesItem> &versions, const SeriesItem &demande,
                                 const QHash<qint64, ComptesDeVersion> &comptes)
{
    // Labels are judged after correction by the episode counts. A series labelled "FR" whose
    // episodes are mostly subtitled thus reads "VOSTFR": it is treated as foreign when requested
    // and is passed over as a candidate.
    const auto honnete = [&](const SeriesItem &s) {
        return libelleHonnete(s.versionLabel.value_or(QString()), comptes.value(s.id));
    };
    if (!marqueEtranger(honnete(demande)))
        return demande;
    const SeriesItem *meilleure = nullptr;
    // Starting at -1 lets a French version with no episodes be chosen when there is nothing
    // better. On equal totals the first one stays.
    qint64 meilleurTotal = -1;
    for (const SeriesItem &v : versions) {
        if (!jetonsFr().trouve(honnete(v).toUpper()))
            continue;
        const qint64 total = comptes.value(v.id).total;
        if (total > meilleurTotal) {
            meilleurTotal = total;
            meilleure = &v;
        }
    }
    return meilleure ? *meilleure : demande;
}

qint64 debutDeLaFenetreDeNouveaute()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000 - kFenetreDeNouveauteS;
}

std::optional<QString> nomDeCategorie(Repo &repo, const QString &kind, qint64 sourceId,
                                      const std::optional<QString> &catId)
{
    if (!catId)
        return std::nullopt;
    // The search is limited to the record's own source because a category id is compared as plain
    // text, and another source could use the same one.
    for (const Category &c : repo.categories(kind, true, sourceId)) {
        if (c.catId == *catId)
            return libelleDeRayon(c.name);
    }
    return std::nullopt;
}

FicheTmdb ficheTmdb(TmdbClient &tmdb, const QString &type, const QString &groupKey)
{
    const std::optional<CacheRow> ligne = tmdb.ficheEnCache(type, groupKey);
    if (!ligne)
        return {};
    // The leading true tells a cached row from the default record returned above when there is
    // none.
    return {true, ligne->fetchedAt, ligne->info};
}

std::optional<FicheFilm> lireFicheFilm(Repo &repo, TmdbClient &tmdb, qint64 pk, std::optional<qint64> profileId,
                                       std::optional<qint64> versionPk)
{
    std::optional<VodItem> demande = repo.vodByPk(pk);
    if (!demande)
        return std::nullopt;
    FicheFilm f;
    f.demande = *demande;
    f.profileId = profileId;
    f.versions = repo.vodVersions(demande->groupKey, demande->cleanName, demande->year);
    // The default is worked out from the requested film, but a version named in the request takes
    // precedence. From here on the reads use `v`, so changing this choice changes the rest of the
    // page.
    f.version = versionChoisie(f.versions, versionFilmParDefaut(f.versions, *demande), versionPk);
    const VodItem &v = f.version;
    f.similaires = repo.similarMovies(v);
    f.saga = repo.saga(v.cleanName, v.groupKey);
    // Computed once, so that both novelty queries below share the same limit.
    const qint64 depuis = debutDeLaFenetreDeNouveaute();
    f.tmdb = ficheTmdb(tmdb, QStringLiteral("movie"), v.groupKey);
    f.categorie = nomDeCategorie(repo, QStringLiteral("vod"), v.sourceId, v.catId);
    if (profileId) {
        f.vus = repo.vusParGroupe(*profileId, true);
        f.seriesVues = repo.seriesVuesGroupKeys(*profileId);
        f.progression = repo.progressOf(*profileId, QStringLiteral("vod"), vodKey(v));
        QStringList clesDeVersions;
        // The favourite check receives the key of every version, not only the chosen one, along
        // with the group key.
        for (const VodItem &version : f.versions)
            clesDeVersions << QStringLiteral("v:") + version.streamId;
        f.favori = repo.isMovieFavorite(*profileId, v.groupKey, clesDeVersions);
    }
    f.dateDeNouveaute = repo.dateDeNouveaute(Genre::vod, v.groupKey);
    f.nouveauxFilms = repo.groupesNouveaux(Genre::vod, clesDe(f.similaires) + clesDe(f.saga.films), depuis);
    f.nouvellesSeries = repo.groupesNouveaux(Genre::series, clesDe(f.saga.series), depuis);
    // The "movie:" prefix here and "tv:" for series keep the tracks of a film and a series with
    // the same group key apart.
    f.pistes = pistesDe(repo, QStringLiteral("movie:") + v.groupKey);
    return f;
}

std::optional<FicheSerie> lireFicheSerie(Repo &repo, TmdbClient &tmdb, qint64 pk, std::optional<qint64> profileId,
                                         std::optional<qint64> versionPk)
{
    std::optional<SeriesItem> demandee = repo.seriesByPk(pk);
    if (!demandee)
        return std::nullopt;
    FicheSerie f;
    f.demandee = *demandee;
    f.profileId = profileId;
    f.versions = repo.seriesVersions(demandee->groupKey, demandee->cleanName, demandee->year);
    for (const SeriesItem &version : f.versions) {
        // Counts a version's episodes and those whose title shows subtitles or original language.
        // A null title becomes empty text and so counts as not subtitled, and the spaces around VO
        // keep it from matching inside longer words.
        const std::vector<LigneSql> lignes = repo.lire(
            QStringLiteral("SELECT COUNT(*) AS n, SUM(CASE WHEN UPPER(COALESCE(title, '')) LIKE '%VOST%' OR "
                           "UPPER(COALESCE(title, '')) LIKE '% VO %' OR UPPER(COALESCE(title, '')) LIKE '%|LEG%' OR "
                           "UPPER(COALESCE(title, '')) LIKE '%LEG.%' THEN 1 ELSE 0 END) AS v FROM episodes WHERE "
                           "series_pk = ?;"),
            {version.id});
        ComptesDeVersion c;
        if (!lignes.empty()) {
            c.total = entierOptionnel(lignes.front(), u"n").value_or(0);
            // SUM over no rows gives null where COUNT gives 0, hence the fallback for a version
            // without episodes.
            c.vost = entierOptionnel(lignes.front(), u"v").value_or(0);
        }
        f.comptes.insert(version.id, c);
    }
    // The counts of all versions must be in place by now, since the default choice corrects each
    // label with them.
    f.version = versionChoisie(f.versions, versionSerieParDefaut(f.versions, *demandee, f.comptes), versionPk);
    const SeriesItem &v = f.version;
    f.episodes = repo.episodes(v.id);
    f.similaires = repo.similarSeries(v);
    f.saga = repo.saga(v.cleanName, std::nullopt, v.groupKey);
    const qint64 depuis = debutDeLaFenetreDeNouveaute();
    if (profileId) {
        // Needs the episodes read above. The two parts of the state are moved into the record, so
        // the episode in progress is then looked up in `f.progressions` and no longer in `etat`.
        EtatDesEpisodes etat = repo.etatDesEpisodes(*profileId, f.episodes);
        f.progressions = std::move(etat.entrees);
        f.episodesVus = std::move(etat.vus);
        f.episodeEnCours = episodeEnCours(f.episodes, f.progressions);
    }
    // Runs without a profile too, on an empty set of watched episodes.
    f.vuParEpisode = vusParEpisode(f.episodes, f.episodesVus);
    f.tmdb = ficheTmdb(tmdb, QStringLiteral("tv"), v.groupKey);
    f.categorie = nomDeCategorie(repo, QStringLiteral("series"), v.sourceId, v.catId);
    if (profileId) {
        f.vus = repo.vusParGroupe(*profileId, true);
        f.seriesVues = repo.seriesVuesGroupKeys(*profileId);
        f.favori = repo.isFavorite(*profileId, QStringLiteral("series_group"), v.groupKey);
    }
    f.source = repo.sourceParId(v.sourceId);
    f.dateDeNouveaute = repo.dateDeNouveaute(Genre::series, v.groupKey);
    f.nouveauxFilms = repo.groupesNouveaux(Genre::vod, clesDe(f.saga.films), depuis);
    f.nouvellesSeries = repo.groupesNouveaux(Genre::series, clesDe(f.similaires) + clesDe(f.saga.series), depuis);
    f.pistes = pistesDe(repo, QStringLiteral("tv:") + v.groupKey);
    return f;
}

std::optional<FicheFilm> DemandeFicheFilm::executer(EnvironnementDeFond &env) const
{
    return lireFicheFilm(env.repo, env.tmdb, pk, profileId, versionPk);
}

std::optional<FicheSerie> DemandeFicheSerie::executer(EnvironnementDeFond &env) const
{
    return lireFicheSerie(env.repo, env.tmdb, pk, profileId, versionPk);
}

EpisodesRecus DemandeEcrireEpisodes::executer(EnvironnementDeFond &env) const
{
    return env.repo.ecrireEpisodesRecus(serie, recu, attenteMs, reponseIncomprise);
}

QSet<QString> DemandeVusDesEpisodes::executer(EnvironnementDeFond &env) const
{
    // Takes the watched set from the same repository reading as the full series page, so the two
    // agree on what counts as watched.
    return env.repo.etatDesEpisodes(profileId, episodes).vus;
}

std::vector<VodItem> DemandeSimilairesFilms::executer(EnvironnementDeFond &env) const
{
    // The film travels in the request itself, so no record has to be looked up first and the
    // result follows the version the sender holds.
    return env.repo.similarMovies(film);
}

std::vector<SeriesItem> DemandeSimilairesSeries::executer(EnvironnementDeFond &env) const
{
    return env.repo.similarSeries(serie);
}

} // namespace quelso
