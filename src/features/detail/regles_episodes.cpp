/*
 * Holds the rules behind a series page's episodes: which season is selected, which cards its
 * window shows, and what each card, menu and pill says. deriverLaSaison walks the whole series and
 * yields the season's episodes, their watched flags and the next episode's key, in the form
 * FenetreDeLaSection takes to place its window. Pill presses and slice choices compute a new
 * window, which has to be stored with poser for the next build to keep it. State lives only in
 * FenetreDeLaSection and MemoireDeLaSaison; the other functions work from their arguments alone.
 */
#include "features/detail/regles_episodes.h"
#include "core/texte_sans_balises.h"

#include "core/heures.h"
#include "core/l10n.h"
#include "data/demandes/demandes_fiches.h"
#include "data/naming.h"
#include "widgets/regles_fiche.h"
#include "features/detail/regles_sections.h"
#include "l10n/localisation.h"
#include "l10n/gen/app_localizations.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

// Exact match: a tag with a region, such as "fr-CA", does not count as French.
bool estFrancais(const QString &langue) { return langue == u"fr"; }

} // namespace

QList<qint64> ordreDesSaisons(const QList<Episode> &episodes)
{
    // The episodes come in season order: a season is looked up only where it changes.
    QList<qint64> saisons;
    // Season 0 is only flagged during the walk, because sorting it with the others would put it
    // ahead of season 1. Seasons 0, 2, 1 come out as 1, 2, 0.
    bool speciaux = false;
    std::optional<qint64> precedente;
    for (const Episode &e : episodes) {
        // The empty optional equals no season, so the first episode is always examined. Episodes
        // out of season order still give a correct list, since contains() catches repeats; they
        // only cost more lookups.
        if (e.season == precedente)
            continue;
        precedente = e.season;
        if (e.season == 0)
            speciaux = true;
        else if (!saisons.contains(e.season))
            saisons.append(e.season);
    }
    std::sort(saisons.begin(), saisons.end());
    if (speciaux)
        saisons.append(0);
    return saisons;
}

qint64 saisonSelectionnee(const QList<qint64> &saisons, std::optional<qint64> choisie)
{
    // The choice is returned even when the list does not hold it, in which case the season's
    // episode list comes out empty.
    if (choisie)
        return *choisie;
    // The list from ordreDesSaisons is ascending with 0 last, so the first positive entry is the
    // lowest regular season. A series with specials alone falls through to first() and selects 0.
    for (qint64 s : saisons)
        if (s > 0)
            return s;
    if (!saisons.isEmpty())
        return saisons.first();
    return 1;
}

QList<Episode> episodesDeLaSaison(const QList<Episode> &episodes, qint64 saison)
{
    // The count serves twice: it tells whether the whole list can be returned as it is, and it
    // sizes the new list exactly when it cannot.
    const qsizetype nombre = std::count_if(episodes.cbegin(), episodes.cend(),
                                           [saison](const Episode &e) { return e.season == saison; });
    // A series of one season shares its list rather than copying it.
    if (nombre == episodes.size())
        return episodes;
    QList<Episode> liste;
    liste.reserve(nombre);
    for (const Episode &e : episodes)
        if (e.season == saison)
            liste.append(e);
    return liste;
}

QString _nomSaison(bool francais, qint64 saison, const QHash<qint64, QString> &nomsDesSaisons)
{
    if (saison == 0)
        return textes(francais).detailSpecials();
    const QString nom = nomsDesSaisons.value(saison).trimmed();
    if (!nom.isEmpty())
        return nom;
    return textes(francais).detailSeason() + QString::number(saison);
}

int tailleDeTranche(qsizetype nombre)
{
    // Rounded-up division counts the slices. 300 episodes fit in 30 slices of 10; 301 would need
    // 31, so the size goes up to 20 and gives 16 slices.
    for (int taille : {10, 20, 25, 50, 100, 200, 250, 500, 1000})
        if ((nombre + taille - 1) / taille <= 30)
            return taille;
    return 1000;
}

bool piluleDesTranchesVisible(qsizetype nombre, qsizetype debut, qsizetype fin)
{
    return nombre > 30 && debut < fin && fin <= nombre;
}

qsizetype nombreDeTranches(qsizetype nombre, int taille)
{
    // Rounds up so that a short last slice counts: 41 episodes by 20 give 3. A size of 0 or less
    // returns 0 before the division, and a negative count is treated as 0.
    return taille > 0 ? (std::max<qsizetype>(nombre, 0) + taille - 1) / taille : 0;
}

QString libelleDeTranche(bool francais, const QList<Episode> &episodesDeSaison, qsizetype tranche, int taille)
{
    const qsizetype n = episodesDeSaison.size();
    const qsizetype premier = tranche * taille;
    // The last slice may be short: with 45 episodes by 20, slice 2 runs from index 40 to 44. The
    // label then takes the numbers carried by those two episodes, which differ from the indices
    // when the numbering has gaps or does not start at 1.
    const qsizetype dernier = std::min(n, (tranche + 1) * taille) - 1;
    // Both at() calls below depend on this check, which turns away negative and past-the-end
    // slices as well as an empty season.
    if (taille <= 0 || premier < 0 || premier >= n || dernier < premier)
        return {};
    return textes(francais).detailEpisodes() + QString::number(episodesDeSaison.at(premier).episode)
           + QChar(0x2013) + QString::number(episodesDeSaison.at(dernier).episode);
}

FenetreDEpisodes _poserLaFenetre(qsizetype cible, qsizetype nombre)
{
    const qsizetype n = std::max<qsizetype>(nombre, 0);
    // Starting three before the target makes it the fourth card: target 7 of 20 gives 4 to 9. Near
    // the end the start is held at n - 5, so target 19 of 20 gives 15 to 20. The inner max keeps
    // the upper bound at 0 for seasons under five episodes, as clamp needs its bounds in order.
    const qsizetype debut = std::clamp<qsizetype>(cible - 3, 0, std::max<qsizetype>(n - 5, 0));
    return {debut, std::min(n, debut + 5)};
}

FenetreDEpisodes garderLaFenetre(FenetreDEpisodes fenetre, qsizetype nombre)
{
    const qsizetype n = std::max<qsizetype>(nombre, 0);
    // The start is settled first because the smallest allowed end depends on it. A window 12 to 17
    // over a season that shrinks to 8 episodes becomes 3 to 8, while one widened to 2 to 17 of 20
    // is left alone.
    const qsizetype debut = std::clamp<qsizetype>(fenetre.debut, 0, std::max<qsizetype>(n - 5, 0));
    const qsizetype fin = std::clamp<qsizetype>(fenetre.fin, std::min(n, debut + 5), n);
    return {debut, fin};
}

FenetreDEpisodes _choisirUneTranche(qsizetype tranche, int taille, qsizetype nombre)
{
    const qsizetype n = std::max<qsizetype>(nombre, 0);
    // A slice past the end gives the empty window n to n rather than an invalid one. Slice 2 by 20
    // of 45 episodes gives 40 to 45.
    const qsizetype debut = std::clamp<qsizetype>(tranche * taille, 0, n);
    return {debut, std::min(n, debut + taille)};
}

qsizetype aReveler(FenetreDEpisodes fenetre, qsizetype nombre, bool versLeHaut)
{
    if (fenetre.debut >= fenetre.fin)
        return 0;
    // Upwards, the hidden episodes are those before the window, so their count is its start index.
    if (versLeHaut)
        return std::clamp<qsizetype>(fenetre.debut, 0, 10);
    // If the window ends beyond the season, the difference is negative and clamps to 0, so the
    // pill shows nothing.
    return std::clamp<qsizetype>(nombre - fenetre.fin, 0, 10);
}

Revelation _reveler(FenetreDEpisodes fenetre, qsizetype nombre, bool versLeHaut)
{
    // The result starts from the unchanged window, so a press with nothing left to show hands the
    // same window back.
    Revelation r{fenetre, aReveler(fenetre, nombre, versLeHaut), std::nullopt};
    if (r.montres == 0)
        return r;
    if (versLeHaut) {
        // The window grows upwards and its end stays put: 14 to 19 becomes 4 to 19 with the focus
        // left on the pill. The next press shows the remaining 4, reaches 0 and moves the focus to
        // the first episode.
        r.fenetre.debut -= r.montres;
        // Focus follows only when the pill goes away with this press.
        if (r.fenetre.debut == 0)
            r.focus = 0;
    } else {
        // The old end is the index of the first newly shown episode, so it must be read from the
        // window before growth. From 0 to 5 of 20, the focus goes to 5 and the end to 15.
        r.focus = fenetre.fin;
        r.fenetre.fin += r.montres;
    }
    return r;
}

namespace {

QString libelleDePilule(const QString &langue, qsizetype nombre, bool versLeHaut)
{
    const bool fr = estFrancais(langue);
    // Both tests are needed: French plural rules put 0 in the "one" category too, and some
    // languages have no "one" category at all. Only an exact 1 in a language that has it takes the
    // singular text.
    const bool un = l10n::categorieDuPluriel(double(nombre), langue) == u"one" && nombre == 1;
    const AppLocalizations &m = textes(fr);
    if (un)
        return versLeHaut ? m.detailShowPreviousEpisode() : m.detailShowNextEpisode();
    const QString k = l10n::formaterNombre(nombre, langue);
    return versLeHaut ? m.detailShowPreviousEpisodes(k) : m.detailShowNextEpisodes(k);
}

} // namespace

QString libelleDuPrecedent(const QString &langue, qsizetype nombre) { return libelleDePilule(langue, nombre, true); }
QString libelleDuSuivant(const QString &langue, qsizetype nombre) { return libelleDePilule(langue, nombre, false); }

FenetreDEpisodes FenetreDeLaSection::_ouvrirLaFenetre(const QList<Episode> &episodesDeSaison,
                                                      const QString &cleDeFenetre,
                                                      const std::optional<QString> &prochaineCle,
                                                      const QSet<QString> &vus)
{
    // The set is turned into one flag per episode, so both overloads share the same placement
    // rules.
    return _ouvrirLaFenetre(episodesDeSaison, cleDeFenetre, prochaineCle, vusParEpisode(episodesDeSaison, vus));
}

FenetreDEpisodes FenetreDeLaSection::_ouvrirLaFenetre(const QList<Episode> &episodesDeSaison,
                                                      const QString &cleDeFenetre,
                                                      const std::optional<QString> &prochaineCle,
                                                      const std::vector<bool> &vusDeSaison)
{
    const qsizetype n = episodesDeSaison.size();
    // Keys are the prefix of `episodeKey` and the stream id: compared without building one per episode.
    const QString prefixe = episodeKey(Episode{});
    // Finds the index of a key within this season. A key with another prefix, or one belonging to
    // another season's episode, gives none, and callers must then choose another target or leave
    // the window where it is.
    const auto indexDe = [&](const std::optional<QString> &cle) -> std::optional<qsizetype> {
        if (!cle || !cle->startsWith(prefixe))
            return std::nullopt;
        const QStringView flux = QStringView(*cle).mid(prefixe.size());
        for (qsizetype i = 0; i < n; ++i)
            if (episodesDeSaison.at(i).streamId == flux)
                return i;
        return std::nullopt;
    };

    // The flag forces the first placement even if the first key is empty and so equal to the
    // initial m_cle. After that, a change of series or season places the window afresh.
    if (!m_dejaPosee || cleDeFenetre != m_cle) {
        m_dejaPosee = true;
        m_cle = cleDeFenetre;
        m_prochaineCle = prochaineCle;
        // The next episode is the preferred target. When it is not in this season, the loop stops
        // at the first unwatched episode; with everything watched, the window opens at index 0.
        std::optional<qsizetype> cible = indexDe(prochaineCle);
        // Else the season's first unwatched episode.
        for (qsizetype i = 0; i < n && !cible; ++i)
            if (size_t(i) >= vusDeSaison.size() || !vusDeSaison[size_t(i)])
                cible = i;
        m_fenetre = _poserLaFenetre(cible.value_or(0), n);
        return m_fenetre;
    }
    // The next episode has changed within the same season, for instance once one has been watched.
    // The window moves only if the new target lies outside it, so visible cards stay in place. The
    // key is remembered either way, so that a later build does not undo a window set by poser.
    if (prochaineCle != m_prochaineCle) {
        m_prochaineCle = prochaineCle;
        const std::optional<qsizetype> cible = indexDe(prochaineCle);
        if (cible && (*cible < m_fenetre.debut || *cible >= m_fenetre.fin)) {
            m_fenetre = _poserLaFenetre(*cible, n);
            return m_fenetre;
        }
    }
    // Nothing calls for a new placement: a window widened by a pill survives, and is only fitted
    // to the current episode count.
    m_fenetre = garderLaFenetre(m_fenetre, n);
    return m_fenetre;
}

QString cleDeSaisonTmdb(qint64 tmdbId, qint64 saison)
{
    return QString::number(tmdbId) + u':' + QString::number(saison);
}

QString signatureDAlignement(const QString &cleTmdb, qsizetype tailleTmdb, const QList<Episode> &episodesDeSaison)
{
    // The ends are the first and last in list order, with 0 for an empty season. Key "123:2" with
    // 10 metadata episodes and local episodes 1 to 8 gives "123:2|10|8|1|8". A renumbering in the
    // middle that keeps the count and both ends leaves the signature the same.
    const qint64 premier = episodesDeSaison.isEmpty() ? 0 : episodesDeSaison.first().episode;
    const qint64 dernier = episodesDeSaison.isEmpty() ? 0 : episodesDeSaison.last().episode;
    return cleTmdb + u'|' + QString::number(tailleTmdb) + u'|' + QString::number(episodesDeSaison.size()) + u'|'
           + QString::number(premier) + u'|' + QString::number(dernier);
}

QString _nomDuJour(const QString &langue, int jour)
{
    // Without this check, 8 would format as a Monday again and 0 would make an invalid date.
    if (jour < 1 || jour > 7)
        return {};
    // 1 January 2024 was a Monday, so the day of the month equals the weekday number: 3 gives
    // Wednesday. Noon keeps the moment well away from a change of day.
    return l10n::formaterMessage(u"{d, date,EEEE}"_qs, langue,
                                 {{u"d"_qs, QDateTime(QDate(2024, 1, jour), QTime(12, 0))}});
}

QString resumeDeLaSaison(const QString &langue, const QString &nomDeSaison, qsizetype vus, qsizetype nombre,
                         std::optional<int> jourHebdomadaire)
{
    const bool fr = estFrancais(langue);
    QStringList parties{nomDeSaison};
    // The "watched of" text is for a season partly seen: 3 of 10. With none or all watched, the
    // plain episode count stands instead.
    if (vus > 0 && vus < nombre) {
        parties << textes(fr).detailSeasonWatchedOf(vus, QString::number(vus), QString::number(nombre));
    } else {
        parties << textes(fr).detailEpisodeCount(nombre, l10n::formaterNombre(nombre, langue));
    }
    // The first test keeps an empty season, where 0 >= 0 holds, from reading as complete.
    if (vus > 0 && vus >= nombre)
        parties << textes(fr).detailSeasonComplete();
    if (jourHebdomadaire) {
        const QString jour = _nomDuJour(langue, *jourHebdomadaire);
        if (!jour.isEmpty())
            parties << textes(fr).detailNewEpisodeEvery() + jour;
    }
    return parties.join(u" · "_qs);
}

qsizetype vusDansLaSaison(const QList<Episode> &episodesDeSaison, const QSet<QString> &vus)
{
    const std::vector<bool> drapeaux = vusParEpisode(episodesDeSaison, vus);
    return std::count(drapeaux.begin(), drapeaux.end(), true);
}

SaisonDerivee deriverLaSaison(const std::vector<Episode> &episodes, const std::vector<bool> &vuParEpisode,
                              std::optional<qint64> choisie, const std::optional<QString> &enCoursCle)
{
    SaisonDerivee d;
    d.episodes = QList<Episode>(episodes.begin(), episodes.end());
    d.saisons = ordreDesSaisons(d.episodes);
    d.saison = saisonSelectionnee(d.saisons, choisie);
    d.episodesDeSaison = episodesDeLaSaison(d.episodes, d.saison);
    d.vusDeSaison.reserve(size_t(d.episodesDeSaison.size()));
    d.jourHebdomadaire = jourDeSortieHebdomadaire(d.episodesDeSaison);
    // A map of fully watched seasons is filled only when there is more than one season to compare.
    const bool plusieurs = d.saisons.size() >= 2;
    // With regular seasons present, specials cannot become the next episode. In a series made of
    // specials alone they are the only candidates, so the restriction is lifted.
    const bool saisonsReelles =
        std::any_of(episodes.begin(), episodes.end(), [](const Episode &e) { return e.season > 0; });
    for (size_t i = 0; i < episodes.size(); ++i) {
        const Episode &e = episodes[i];
        const bool vu = i < vuParEpisode.size() && vuParEpisode[i];
        // This walk meets the season's episodes in the same order as episodesDeLaSaison, so flag i
        // of vusDeSaison belongs to episode i of episodesDeSaison. The window code relies on that
        // pairing.
        if (e.season == d.saison) {
            d.vusDeSaison.push_back(vu);
            d.vus += vu ? 1 : 0;
        }
        // The first match over the whole series wins, so the key may belong to a season other than
        // the selected one.
        if (!vu && !d.prochaineCle && (!saisonsReelles || e.season > 0))
            d.prochaineCle = episodeKey(e);
        if (plusieurs) {
            // Each season starts as fully watched, and a single unwatched episode turns it false
            // for good.
            auto it = d.saisonsVues.find(e.season);
            if (it == d.saisonsVues.end())
                it = d.saisonsVues.insert(e.season, true);
            if (!vu)
                *it = false;
        }
    }
    // Applied last so that it replaces the first unwatched episode, whatever season either belongs
    // to.
    if (enCoursCle)
        d.prochaineCle = enCoursCle;
    return d;
}

const SaisonDerivee &MemoireDeLaSaison::deriver(quint64 revision, const std::vector<Episode> &episodes,
                                                const std::vector<bool> &vuParEpisode, std::optional<qint64> choisie,
                                                const std::optional<QString> &enCoursCle)
{
    // Only the revision and the chosen season are compared. The caller must therefore change the
    // revision whenever the episodes, the watched flags or the episode in progress change, or the
    // earlier result is returned. The first call always computes, because an empty revision equals
    // no number.
    if (m_revision != revision || m_choisie != choisie) {
        m_revision = revision;
        m_choisie = choisie;
        m_derivee = deriverLaSaison(episodes, vuParEpisode, choisie, enCoursCle);
        ++m_calculs;
    }
    // The reference points to the member itself, so the next recalculation changes what an earlier
    // caller still holds.
    return m_derivee;
}

QString dateAnnoncee(const QString &langue, const QDate &date)
{
    return l10n::formaterMessage(u"{d, date,EEEE d MMMM}"_qs, langue, {{u"d"_qs, QDateTime(date, QTime(12, 0))}});
}

bool episodeAnnonceVisible(const std::optional<TmdbEpisode> &annonce, qint64 saison,
                           const QList<Episode> &episodesDeSaison, const QMap<qint64, TmdbEpisode> &alignes,
                           FenetreDEpisodes fenetre, const QDate &aujourdhui)
{
    if (!annonce || annonce->season != saison)
        return false;
    if (!estAVenir(dateTmdb(annonce->airDate), aujourdhui))
        return false;
    // The card follows the season's last episode, so it waits until the window reaches the end.
    if (fenetre.fin != episodesDeSaison.size())
        return false;
    // The announced episode may already be in the list under its own number or under a different
    // local one. If local episode 25 is aligned with metadata episode 12, an announced episode 12
    // is hidden. A local number equal to the announced one hides it whatever the alignment says.
    for (const Episode &e : episodesDeSaison) {
        if (e.episode == annonce->episode)
            return false;
        const auto aligne = alignes.constFind(e.episode);
        if (aligne != alignes.cend() && aligne->episode == annonce->episode)
            return false;
    }
    return true;
}

MarquesDePlage marquesDePlage(const QList<Episode> &episodes, const Episode &choisi, const QString &action)
{
    MarquesDePlage m;
    const qint64 s = choisi.season;
    const qint64 e = choisi.episode;
    // This mark sets both sides of the chosen episode. On season 2 episode 3, all of season 1 and
    // episodes 1 to 3 of season 2 go to watched; the rest of season 2 and later seasons go to
    // unwatched.
    if (action == u"watched-up-to") {
        if (s == 0) {
            m.vus << episodeKey(choisi);
            return m;
        }
        for (const Episode &x : episodes) {
            if (x.season <= 0)
                continue;
            if (x.season < s || (x.season == s && x.episode <= e))
                m.vus << episodeKey(x);
            else
                m.nonVus << episodeKey(x);
        }
    } else if (action == u"unwatched-from") {
        // Unlike the other action, this one fills only the unwatched list and leaves earlier
        // episodes as they are. An unknown action leaves both lists empty.
        if (s == 0) {
            m.nonVus << episodeKey(choisi);
            return m;
        }
        for (const Episode &x : episodes)
            if (x.season > 0 && (x.season > s || (x.season == s && x.episode >= e)))
                m.nonVus << episodeKey(x);
    }
    return m;
}

QString libelleParDefaut(bool francais, const Episode &episode)
{
    const QString mot = episode.season == 0 ? textes(francais).detailSpecial()
                                            : textes(francais).detailEpisode();
    // An episode number below 1 is treated as unknown and left out of the label.
    if (episode.episode < 1)
        return mot;
    return mot + u' ' + QString::number(episode.episode);
}

std::optional<qint64> numeroDeCarte(const Episode &episode, bool masque)
{
    if (masque || episode.season == 0 || episode.episode <= 0)
        return std::nullopt;
    return episode.episode;
}

bool enCours(const std::optional<WatchEntry> &progression)
{
    return progression && !progression->watched && progression->progress() > 0 && progression->durationS > 0;
}

TexteDeCarte texteDeCarte(bool francais, bool telecommande, const Episode &episode,
                          const std::optional<TmdbEpisode> &tmdb, const QString &nomDeSerie,
                          const std::optional<WatchEntry> &progression, bool vu, bool masque)
{
    TexteDeCarte t;
    const QString parDefaut = libelleParDefaut(francais, episode);
    t.numero = numeroDeCarte(episode, masque);

    // A masked card takes neither title nor synopsis from the metadata or the panel, so nothing
    // about the episode's story shows.
    if (masque) {
        t.titre = parDefaut;
        t.synopsis = synopsisMasque(francais, telecommande);
    } else {
        // Titles are tried in order: the metadata name, the panel's title after cleaning, then the
        // default label. An empty string counts as missing at each step, so a card is not left
        // with a blank title.
        if (tmdb && tmdb->name && !tmdb->name->isEmpty())
            t.titre = *tmdb->name;
        else if (const auto propre = episode.title ? cleanEpisodeTitle(*episode.title, nomDeSerie) : std::nullopt;
                 propre && !propre->isEmpty())
            t.titre = *propre;
        else
            t.titre = parDefaut;
        // Only the panel's plot has its tags removed; the metadata overview is used as it is. With
        // neither, the synopsis stays unset.
        if (tmdb && tmdb->overview && !tmdb->overview->isEmpty())
            t.synopsis = tmdb->overview;
        else if (episode.plot && !episode.plot->isEmpty())
            t.synopsis = texteSansBalises(*episode.plot);
    }

    const bool commence = enCours(progression);
    // A masked card does not show the time left, which would reveal progress; it falls through to
    // the full duration below.
    if (commence && !masque) {
        // A position past the recorded duration counts as 0 seconds left rather than a negative
        // time.
        const qint64 reste = std::max<qint64>(progression->durationS - progression->positionS, 0);
        // Read as the player reads it, so that the card and the player agree.
        const QString texte
            = tempsRestant(reste, [](qint64 minutes) { return dureeLisible(minutes).value_or(QString()); });
        t.duree = textes(francais).commonTimeLeft(texte);
    } else if (episode.durationS && *episode.durationS >= 1) {
        // Seconds are rounded to the nearest minute: 1530 s is 25.5 and reads as 26 minutes. A
        // duration under one second counts as unknown, and the metadata runtime is used instead.
        t.duree = dureeLisible(std::llround(double(*episode.durationS) / 60.0));
    } else {
        t.duree = dureeLisible(tmdb ? tmdb->runtime : std::nullopt);
    }

    // The two rules below rank differently: for the mark, in progress comes before watched, while
    // for the line, watched comes first. A watched episode being played again can thus carry the
    // in-progress mark with a full line. Masked cards may still show the watched mark, but have no
    // line.
    if (commence && !masque)
        t.marque = TexteDeCarte::Marque::enCours;
    else if (vu)
        t.marque = TexteDeCarte::Marque::vu;

    if (!masque) {
        if (vu)
            t.progression = 1.0;
        else if (commence)
            t.progression = progression->progress();
    }
    return t;
}

BoutonDeTelechargement boutonDeTelechargement(bool francais, std::optional<DownloadStatus> statut)
{
    if (!statut)
        return {u"download"_qs, textes(francais).detailDownloadTheEpisode(), false};
    // Waiting and running downloads leave the switch for the shared return after it. With no
    // default case, compilers that check enum switches can point out a status added later.
    switch (*statut) {
    case DownloadStatus::termine:
        return {u"download_done"_qs, textes(francais).detailRemoveDownload(), true};
    case DownloadStatus::erreur:
        return {u"error"_qs, textes(francais).detailRetryDownload(), true};
    case DownloadStatus::attente:
    case DownloadStatus::encours:
        break;
    }
    return {u"downloading"_qs, textes(francais).detailDownloadingEllipsis(), true};
}

Fleche _surFleche(std::optional<int> focus, int nombre, bool versLaDroite)
{
    // Also covers a count of 0, for which the right arrow would otherwise compute a place of -1.
    if (!focus || *focus < 0 || *focus >= nombre)
        return {};
    // With three places, right goes from 0 to 1 to 2 and then stays on 2, still handled so that
    // the key does not leave the card.
    if (versLaDroite)
        return {true, std::min(*focus + 1, nombre - 1)};
    if (*focus == 0)
        return {};
    return {true, *focus - 1};
}

GesteDeTelechargement _telecharger(std::optional<DownloadStatus> statut, bool adresseConnue)
{
    // The address matters only when there is no download row yet. Once a row exists, its status
    // alone decides.
    if (!statut)
        return adresseConnue ? GesteDeTelechargement::mettreEnFile : GesteDeTelechargement::rien;
    return *statut == DownloadStatus::erreur ? GesteDeTelechargement::reessayer : GesteDeTelechargement::ouvrirLeMenu;
}

QString libelleDAnnulation(const DownloadEntry &telechargement, bool francais)
{
    const AppLocalizations &m = lookupAppLocalizations(francais ? u"fr"_qs : u"en"_qs);
    // Waiting is tested first, so a queued download reads as queued whatever its byte counts say.
    if (telechargement.status == DownloadStatus::attente)
        return m.downloadCancelQueued();
    // The percentage needs a known total of at least one byte: a share of 0.424 reads as 42.
    // Otherwise the text gives the amount received so far.
    if (const std::optional<double> part = telechargement.progress(); part && telechargement.bytesTotal >= 1)
        return m.downloadCancelShare(std::llround(*part * 100));
    return m.downloadCancelSize(texteEnMo(telechargement.bytesDone, francais ? u"fr"_qs : u"en"_qs));
}

QList<EntreeDEpisode> _entreesDuMenu(bool francais, bool vu, bool garde, bool revele,
                                     const std::optional<DownloadEntry> &telechargement)
{
    const AppLocalizations &m = textes(francais);
    QList<EntreeDEpisode> entrees;
    // Both states use the value "watched"; only the label and icon tell which way the entry
    // switches.
    if (vu)
        entrees << EntreeDEpisode{u"watched"_qs, m.detailMarkAsUnwatched(), u"remove_done"_qs, std::nullopt, false};
    else
        entrees << EntreeDEpisode{u"watched"_qs, m.detailMarkAsWatched(), u"check_circle"_qs, std::nullopt, false};
    // The values "watched-up-to" and "unwatched-from" are the action strings marquesDePlage
    // compares against, so they must change together.
    entrees << EntreeDEpisode{u"watched-up-to"_qs, m.detailProgressUpToEpisode(), u"done_all"_qs,
                              m.detailProgressUpToEpisodeHint(), false};
    entrees << EntreeDEpisode{u"unwatched-from"_qs, m.detailUnwatchedFromHere(), u"undo"_qs, std::nullopt, false};
    entrees << EntreeDEpisode{u"restart"_qs, m.detailPlayFromBeginning(), u"replay"_qs, std::nullopt, true};
    // Hiding again makes sense only for an episode that is guarded and currently revealed.
    if (garde && revele)
        entrees << EntreeDEpisode{u"mask"_qs, m.detailHideAgain(), u"visibility_off"_qs, std::nullopt, true};
    // Removing, retrying and cancelling share the value "download", so whoever handles the entry
    // has to tell them apart by the status. With no download there is no entry; queueing is left
    // to the card's button through _telecharger.
    if (telechargement) {
        if (telechargement->status == DownloadStatus::termine)
            entrees << EntreeDEpisode{u"download"_qs, m.detailRemoveDownload(), u"delete"_qs, std::nullopt, true};
        else if (telechargement->status == DownloadStatus::erreur)
            entrees << EntreeDEpisode{u"download"_qs, m.detailRetryDownload(), u"error"_qs, std::nullopt, true};
        else
            entrees << EntreeDEpisode{u"download"_qs, libelleDAnnulation(*telechargement, francais), u"close"_qs,
                                      std::nullopt, true};
    }
    return entrees;
}

} // namespace quelso
