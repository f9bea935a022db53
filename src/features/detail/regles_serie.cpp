/*
 * Turns a series record into what its page shows, and reads the values that come back from the
 * page's menu. The reading of the episodes comes first: it settles the episode the main button
 * plays, its progress and the whole-series marks. The label function then words that result
 * without going back to the record. Version labels, menu values and the probe delay are worked out
 * apart from it. Nothing is kept between calls.
 */
#include "features/detail/regles_serie.h"

#include "data/repo/repo_listes.h"
#include "features/detail/fiche_plein_cadre.h"
#include "widgets/regles_fiche.h"
#include "l10n/gen/app_localizations.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace quelso {

LecturesDeLaSerie lecturesDeLaSerie(const std::vector<Episode> &episodes, const QSet<QString> &vus,
                                    const QHash<QString, WatchEntry> &progressions,
                                    const std::optional<QString> &enCours)
{
    LecturesDeLaSerie l;
    // Leaves the fields at their defaults: the fallback further down takes front(), which needs at
    // least one episode.
    if (episodes.empty())
        return l;
    if (enCours) {
        // A key that matches no listed episode sets nothing, and the search for the first
        // unwatched one takes over.
        const auto trouve = std::find_if(episodes.begin(), episodes.end(),
                                         [&](const Episode &e) { return episodeKey(e) == *enCours; });
        if (trouve != episodes.end()) {
            l.prochaineCle = enCours;
            l.principal = *trouve;
        }
    }
    const bool saisonsReelles =
        std::any_of(episodes.begin(), episodes.end(), [](const Episode &e) { return e.season > 0; });
    // Stops at once when a main episode is already set. With S0E1 unwatched, S1E1 watched and S1E2
    // unwatched, season 0 is skipped and S1E2 is kept; when no season is above 0, the specials are
    // candidates too.
    for (const Episode &e : episodes) {
        if (l.principal)
            break;
        if (saisonsReelles && e.season <= 0)
            continue;
        const QString cle = episodeKey(e);
        if (!vus.contains(cle)) {
            l.prochaineCle = cle;
            l.principal = e;
            break;
        }
    }
    // Reached when no candidate is left unwatched: the first real episode is offered again, but
    // prochaineCle stays empty, so no progress row is attached.
    if (!l.principal) {
        const auto reelle = std::find_if(episodes.begin(), episodes.end(), [](const Episode &e) { return e.season > 0; });
        l.principal = reelle != episodes.end() ? *reelle : episodes.front();
    }
    if (l.prochaineCle) {
        if (const auto it = progressions.constFind(*l.prochaineCle); it != progressions.constEnd()) {
            l.progression = *it;
            const double p = it->progress();
            // A barely started episode at 0.004 gives 0.02. A row marked watched keeps its
            // progression but gives no fraction, so the label does not offer to resume it.
            if (!it->watched && p > 0)
                l.fractionDeReprise = std::clamp(p, 0.02, 1.0);
        }
    }
    l.code = QStringLiteral("S%1 · E%2").arg(l.principal->season).arg(l.principal->episode);
    l.toutVu = comptesDesEpisodes(episodes, vus).complete();
    l.commence = l.fractionDeReprise.has_value() || !vus.isEmpty() || (enCours && l.prochaineCle == enCours);
    QSet<qint64> saisons;
    for (const Episode &e : episodes) {
        if (e.season > 0) {
            saisons.insert(e.season);
            ++l.episodesReels;
        }
    }
    l.saisons = int(saisons.size());
    return l;
}

LecturesDeLaSerie lecturesDeLaSerie(const FicheSerie &fiche)
{
    return lecturesDeLaSerie(fiche.episodes, fiche.episodesVus, fiche.progressions, fiche.episodeEnCours);
}

LibelleDeLecture libelleDeLecture(const LecturesDeLaSerie &l, bool francais)
{
    const AppLocalizations &m = textes(francais);
    const auto avecCode = [&](const QString &mot) { return l.code.isEmpty() ? mot : mot + u' ' + l.code; };
    // The fraction is set only once progression is, so the row dereferenced below is present.
    if (l.fractionDeReprise) {
        LibelleDeLecture r{avecCode(m.commonResume()), std::nullopt};
        const WatchEntry &p = *l.progression;
        // Rounded to the nearest minute, at least 1: 3000 s with 1250 s played leaves 1750 s, so
        // 29; a remainder of 20 s rounds to 0 and is raised to 1.
        const qint64 minutes = std::clamp<qint64>(std::llround(double(p.durationS - p.positionS) / 60.0), 1, 100000);
        if (const auto d = dureeLisible(minutes))
            r.reste = m.commonTimeLeft(*d);
        return r;
    }
    if (l.toutVu)
        return {avecCode(m.detailRewatch()), std::nullopt};
    if (l.commence)
        return {avecCode(m.detailContinue()), std::nullopt};
    return {avecCode(m.detailStart()), std::nullopt};
}

QString texteDesSaisons(int saisons, bool francais)
{
    return textes(francais).detailSeasonCount(saisons, QString::number(saisons));
}

QHash<qint64, QString> displayLabels(const std::vector<SeriesItem> &versions,
                                     const QHash<qint64, ComptesDeVersion> &comptes, bool francais)
{
    struct Ligne {
        qint64 id;
        QString libelle;
        qint64 total;
    };
    std::vector<Ligne> lignes;
    // Groups hold positions in lignes, so their members stay in the record's order, which the
    // numbering below relies on.
    QMap<QString, std::vector<std::size_t>> groupes;
    QStringList ordre;
    for (const SeriesItem &v : versions) {
        const QString base = v.versionLabel && !v.versionLabel->isEmpty() ? *v.versionLabel : u"Standard"_qs;
        const ComptesDeVersion c = comptes.value(v.id);
        const QString libelle = libelleHonnete(base, c);
        if (!groupes.contains(libelle))
            ordre << libelle;
        groupes[libelle].push_back(lignes.size());
        lignes.push_back({v.id, libelle, c.total});
    }
    QHash<qint64, QString> resultat;
    for (const Ligne &l : lignes)
        resultat.insert(l.id, l.libelle);
    for (const QString &libelle : ordre) {
        const std::vector<std::size_t> &membres = groupes[libelle];
        if (membres.size() < 2)
            continue;
        QSet<qint64> totaux;
        bool tousConnus = true;
        for (std::size_t i : membres) {
            tousConnus = tousConnus && lignes[i].total > 0;
            totaux.insert(lignes[i].total);
        }
        // Totals of 24 and 26 tell two equal labels apart. With 24 and 24, or one total at 0, the
        // first version keeps the plain label and the second gets " (2)".
        const bool parTotal = tousConnus && totaux.size() == qsizetype(membres.size());
        for (std::size_t k = 0; k < membres.size(); ++k) {
            const Ligne &l = lignes[membres[k]];
            if (parTotal)
                resultat[l.id] = l.libelle + u" · "_qs + QString::number(l.total) + textes(francais).detailEp();
            else if (k > 0)
                resultat[l.id] = l.libelle + u" ("_qs + QString::number(k + 1) + u')';
        }
    }
    return resultat;
}

std::optional<qint64> versionDuMenu(QStringView valeur)
{
    if (!valeur.startsWith(u"version:"))
        return std::nullopt;
    bool ok = false;
    // 8 is the length of "version:"; "version:12" gives 12, "version:" alone gives nothing.
    const qint64 n = valeur.mid(8).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

int bandeAnnonceDuMenu(QStringView valeur)
{
    if (!valeur.startsWith(u"ba:"))
        return 0;
    bool ok = false;
    const int i = valeur.mid(3).toInt(&ok);
    return ok ? i : 0;
}

std::chrono::seconds delaiDeResonde(int essaisTenus)
{
    // 2^(n+1) passes 30 from n = 4 on; the shift stays small whatever n is.
    if (essaisTenus >= 4)
        return std::chrono::seconds(30);
    // A count of 0 gives 1 << 1 = 2 s and 3 gives 1 << 4 = 16 s; a negative count is taken as 0.
    return std::chrono::seconds(std::min(30, 1 << (std::max(0, essaisTenus) + 1)));
}

} // namespace quelso
