// A profile's viewing statistics for the settings: time spent, films and
// episodes finished, series started, and the genres, actors and directors met
// most in what it watched. Also the genre counts of the browse pages.
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QHash>

#include <algorithm>

namespace quelso {

using repo_outils::entierDe;
using repo_outils::placeholders;
using repo_outils::texteDe;

namespace {

constexpr int kGenresMax = 6;
constexpr int kActeursMax = 6;
constexpr int kRealisateursMax = 5;
// The limit that genresComptes passes on for the browse pages, separate from the six genres kept
// for a profile's statistics.
constexpr int kGenresDesPages = 24;
// Only the first billed people of a work count.
constexpr int kOrdreMax = 4;

// Both calls of decompter fill the same tallies, so a genre or a person met in a film and in a
// series adds up under one name.
struct Decomptes {
    QHash<QString, qint64> genres;
    QHash<QString, qint64> acteurs;
    QHash<QString, qint64> realisateurs;
};

// The n names met most, highest count first; equal counts by name, so that
// the page and its tests read the same order every time.
std::vector<CompteDeLibelle> premiers(const QHash<QString, qint64> &decompte, int n)
{
    std::vector<CompteDeLibelle> liste;
    liste.reserve(std::size_t(decompte.size()));
    for (auto it = decompte.constBegin(); it != decompte.constEnd(); ++it)
        liste.push_back(CompteDeLibelle{it.value(), it.key()});
    // Labels are hash keys, so no two are equal and the order is total: counts of 5 for B, 7 for C
    // and 5 for A come out as C, A, B.
    std::sort(liste.begin(), liste.end(), [](const CompteDeLibelle &a, const CompteDeLibelle &b) {
        return a.count != b.count ? a.count > b.count : a.label < b.label;
    });
    if (liste.size() > std::size_t(n))
        liste.resize(std::size_t(n));
    return liste;
}

// Adds the genres and people of these works to d without clearing it. The item type here is the
// one of the cache tables, 'movie' or 'tv', not the 'vod' or 'episode' of the watch table.
void decompter(Repo &repo, const QSet<QString> &groupes, const QString &itemType, Decomptes &d)
{
    if (groupes.isEmpty())
        return;
    // A set has no stable order; sorting gives the same slices and arguments for the same works.
    // The sums do not depend on it.
    QStringList cles(groupes.begin(), groupes.end());
    cles.sort();
    for (const auto &tranche : Repo::chunks(cles)) {
        // The item type comes first because its placeholder stands before the IN list in both
        // statements below.
        Parametres args{itemType};
        args.insert(args.end(), tranche.begin(), tranche.end());
        const QString liste = placeholders(qsizetype(tranche.size()));
        for (const LigneSql &l :
             repo.lire(QStringLiteral("SELECT genres FROM tmdb_cache WHERE item_type = ? AND group_key IN (") + liste
                           + QStringLiteral(");"),
                       args)) {
            for (const QString &genre : Repo::decodeGenres(texteDe(l, QStringLiteral("genres"))))
                ++d.genres[genre];
        }
        for (const LigneSql &l :
             repo.lire(QStringLiteral("SELECT role, name FROM people WHERE item_type = ? AND group_key IN (") + liste
                           + QStringLiteral(") AND ord < ") + QString::number(kOrdreMax) + QLatin1Char(';'),
                       args)) {
            const std::optional<QString> nom = texteDe(l, QStringLiteral("name"));
            if (!nom)
                continue;
            // Every role other than director is tallied as an actor. The billing limit in the
            // query applies to directors too.
            if (texteDe(l, QStringLiteral("role")) == QStringLiteral("director"))
                ++d.realisateurs[*nom];
            else
                ++d.acteurs[*nom];
        }
    }
}

} // namespace

StatistiquesDuProfil Repo::stats(qint64 profileId)
{
    StatistiquesDuProfil s;
    // A stored position counts as the time spent, even on a finished item. Without one, a finished
    // film counts 5400 s and a finished episode 2520 s: a film left at 600 s adds 600 s and no
    // film, a finished one at position 0 adds 5400 s and one film. COALESCE turns the NULL sum of
    // an empty history into 0.
    const std::vector<LigneSql> totaux = lire(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN position_s > 0 THEN position_s WHEN watched = 1 AND item_type = "
                       "'vod' THEN 5400 WHEN watched = 1 THEN 2520 ELSE 0 END), 0) AS secondes, COALESCE(SUM(CASE WHEN "
                       "watched = 1 AND item_type = 'vod' THEN 1 ELSE 0 END), 0) AS films, COALESCE(SUM(CASE WHEN "
                       "watched = 1 AND item_type = 'episode' THEN 1 ELSE 0 END), 0) AS episodes FROM watch WHERE "
                       "profile_id = ? AND item_type IN ('vod', 'episode');"),
        {profileId});
    if (!totaux.empty()) {
        s.seconds = entierDe(totaux.front(), QStringLiteral("secondes")).value_or(0);
        s.movies = entierDe(totaux.front(), QStringLiteral("films")).value_or(0);
        s.episodes = entierDe(totaux.front(), QStringLiteral("episodes")).value_or(0);
    }
    const QSet<QString> films = vusParGroupe(profileId, true);
    const QSet<QString> series = seriesEntameesGroupKeys(profileId);
    Decomptes d;
    decompter(*this, films, QStringLiteral("movie"), d);
    decompter(*this, series, QStringLiteral("tv"), d);
    s.genres = premiers(d.genres, kGenresMax);
    s.actors = premiers(d.acteurs, kActeursMax);
    s.directors = premiers(d.realisateurs, kRealisateursMax);
    // Counts the started groups themselves, so a series with no cached genres or people still
    // counts.
    s.series = series.size();
    return s;
}

QSet<QString> Repo::seriesEntameesGroupKeys(qint64 profileId)
{
    return vusParGroupe(profileId, false);
}

std::vector<CompteDeGenre> Repo::genresComptes(const QString &itemType)
{
    return catalogGenresComptes(itemType, kGenresDesPages);
}

} // namespace quelso
