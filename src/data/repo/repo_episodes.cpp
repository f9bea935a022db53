// A series' episode list from the panel: whether the answer may replace the
// stored list, and the write itself, done as differences so that the ids of
// kept episodes never move, under a write lock whose wait the caller bounds.
#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/sql.h"
#include "data/import/garde_effacement.h"
#include "data/repo/repo.h"

namespace quelso {

namespace {

// The destructor below puts back this fixed value without reading what was set before, so it has
// to agree with the wait the connection is opened with. The journal line also quotes it when the
// caller gave no patience.
constexpr int kAttenteDeLaConnexionMs = 5000;

// Sets the write's own wait for the lock and puts the connection's back on
// every way out.
class AttenteBornee {
public:
    // Without a patience neither the constructor nor the destructor touches the connection. A
    // negative patience is brought up to 0.
    AttenteBornee(Connexion &connexion, std::optional<int> patience) : connexion_(connexion), posee_(patience)
    {
        if (posee_)
            poserAttenteDeVerrou(connexion_, std::max(0, *patience));
    }
    ~AttenteBornee()
    {
        if (!posee_)
            return;
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program. A failure to restore the wait is written to the journal instead.
        try {
            poserAttenteDeVerrou(connexion_, kAttenteDeLaConnexionMs);
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("episodes: attente du verrou non retablie (") + texteDeLErreur(e) + u')');
        }
    }
    // A copy would restore the wait when it died, while the original was still meant to hold it.
    AttenteBornee(const AttenteBornee &) = delete;
    AttenteBornee &operator=(const AttenteBornee &) = delete;

private:
    Connexion &connexion_;
    std::optional<int> posee_;
};

} // namespace

// Analyses the answer, asks ecritureDEpisodesPermise, then writes. Each path returns a list the
// page can show: the freshly written one with false, or the stored one with true and the reason
// why nothing was written.
EpisodesRecus Repo::ecrireEpisodesRecus(const SeriesItem &s, const QJsonValue &reponse, std::optional<int> patience,
                                        bool illisible)
{
    const AnalyseEpisodes a = analyserEpisodes(reponse, s.id, s.sourceId);
    // An answer the caller marked unreadable counts as not understood even if the analysis found
    // episodes in it.
    const bool comprise = a.avecEpisodes && !illisible;
    std::optional<QString> raison;
    if (!ecritureDEpisodesPermise(s, a, comprise, raison))
        return EpisodesRecus{episodes(s.id), true, raison};

    // Declared outside the try so that it lives until the function returns: the caller's bound
    // covers the write and also the read of the stored list after a busy database.
    const AttenteBornee attente(db_.connexion(), patience);
    try {
        return EpisodesRecus{ecrireEpisodesAnalyses(s, a), false, std::nullopt};
    } catch (const ErreurSql &e) {
        // 5 is SQLite's primary code for a busy database, another connection holding the lock.
        // That case falls back to the stored list; other SQL errors go up to the caller.
        if (e.codePrimaire() != 5)
            throw;
        torvJournal(QStringLiteral("episodes: « ") + s.cleanName + QStringLiteral(" » (series_id ") + s.seriesId
                    + QStringLiteral(") - base tenue au-dela de ")
                    + QString::number(patience.value_or(kAttenteDeLaConnexionMs))
                    + QStringLiteral(" ms, liste de la base servie, rien ecrit"));
    }
    return EpisodesRecus{episodes(s.id), true, QStringLiteral("base tenue par un autre ecrivain")};
}

// Decides before anything is written. raison is filled on refusal and left untouched on success. A
// refusal sets no load date, so the series still counts as one to load.
bool Repo::ecritureDEpisodesPermise(const SeriesItem &s, const AnalyseEpisodes &a, bool comprise,
                                    std::optional<QString> &raison)
{
    const qint64 n = compter(QStringLiteral("SELECT COUNT(*) AS n FROM episodes WHERE series_pk = ?;"), {s.id});
    const qint64 recues = qint64(a.lignes.size());
    // The order matters: an answer that was not understood is refused without asking
    // effacementPlausible, which compares the number stored with the number received.
    if (comprise
        && effacementPlausible(db_.connexion(), n, QStringLiteral("episodes serie ") + QString::number(s.id), recues,
                               true))
        return true;
    torvJournal(QStringLiteral("loadEpisodes: \"") + s.cleanName + QStringLiteral("\" (series_id ") + s.seriesId
                + QStringLiteral(") - ") + QString::number(recues) + QStringLiteral(" episodes recus pour ")
                + QString::number(n) + QStringLiteral(" en base, rien efface, pas de date de chargement posee"));
    // Tells the two refusals apart: 3 episodes received for 120 stored gives "reponse amputee (3
    // episodes pour 120)", while an answer that was not understood gives "reponse sans episodes".
    raison = comprise ? QStringLiteral("reponse amputee (") + QString::number(recues) + QStringLiteral(" episodes pour ")
                            + QString::number(n) + u')'
                      : QStringLiteral("reponse sans episodes");
    return false;
}

std::vector<Episode> Repo::ecrireEpisodesAnalyses(const SeriesItem &s, const AnalyseEpisodes &a)
{
    Connexion &c = db_.connexion();
    // Episodes and load date are written in the same ecrireSousVerrou call, the date last, so an
    // exception while saving the episodes leaves the date statement unrun. COALESCE keeps the
    // stored plot and backdrop when the answer brings none.
    ecrireSousVerrou(c, [&] {
        enregistrerEpisodes(s, a.lignes);
        // The load date tells the record page that the list is fresh.
        c.executer(QStringLiteral("UPDATE series SET plot = COALESCE(?, plot), backdrop = COALESCE(?, backdrop), "
                                  "episodes_loaded_at = ? WHERE id = ?;"),
                   {a.plot, a.backdrop, maintenantLocal().toSecsSinceEpoch(), s.id});
    });
    // Read back from the table, since the caller needs the ids as stored and the analysed rows are
    // not Episode objects.
    return episodes(s.id);
}

// Chooses the series to probe in two passes. The first follows progress rows whose episode is gone
// to their series group; the second, run when the budget is above zero, sweeps series not loaded
// yet across the xtream sources. The first pass counts neither against the budget nor against the
// ceiling.
std::vector<SeriesItem> Repo::seriesNeedingEpisodes(int budget)
{
    constexpr int kPage = 400;
    constexpr int kAncresMax = 12;
    // Bounds for one call: ten full pages of 400 make the 4000 rows, and 12 anchors of 3 versions
    // give at most 36 series from the first pass. kPlafond instead bounds the loaded series
    // counted in the table, so it holds across calls.
    constexpr int kLignesMax = 4000;
    constexpr int kVersionsParAncre = 3;
    constexpr qint64 kPlafond = 600;

    // Anchors: the series groups of progress rows whose episode is gone.
    QStringList ancres;
    QHash<QString, qint64> reprisesParAncre;
    qint64 lues = 0;
    while (true) {
        const auto [perdues, page] =
            reprisesIrresolues({.limit = kPage, .offset = int(lues), .toutesProgressions = true});
        // The offset advances by the rows read, not by the unresolved ones returned; counting the
        // latter would read the same rows again.
        lues += page;
        for (const RepriseIrresolue &r : perdues) {
            if (!r.ancre)
                continue;
            // Once 12 anchors are held, new ones are passed over, but the rest of the page still
            // adds to the counts of those already known. The counts serve the journal lines.
            if (!reprisesParAncre.contains(*r.ancre)) {
                if (ancres.size() >= kAncresMax)
                    continue;
                ancres.append(*r.ancre);
            }
            ++reprisesParAncre[*r.ancre];
        }
        // A short page means that the rows have run out. An empty page is short too, so the loop
        // cannot turn without advancing.
        if (page < kPage || ancres.size() >= kAncresMax)
            break;
        if (lues >= kLignesMax) {
            torvJournal(QStringLiteral("rattrapage: lecture des progressions arretee a ") + QString::number(lues)
                        + QStringLiteral(" lignes (plafond ") + QString::number(kLignesMax) + QStringLiteral("), ")
                        + QString::number(ancres.size()) + QStringLiteral(" groupe(s) retenu(s)"));
            break;
        }
    }

    std::vector<SeriesItem> reponse;
    for (const QString &ancre : ancres) {
        // Versions already loaded are read as well, so that an anchor missing from the catalogue
        // can be told from one whose versions have all been probed.
        const std::vector<LigneSql> versions =
            lire(QStringLiteral("SELECT * FROM series WHERE group_key = ? ORDER BY id;"), {ancre});
        int prises = 0;
        for (const LigneSql &l : versions) {
            if (prises >= kVersionsParAncre)
                break;
            // A load date means this version was already asked. It is skipped without using one of
            // the three places, so later calls move on to the next versions.
            if (entierOptionnel(l, u"episodes_loaded_at"))
                continue;
            reponse.push_back(SeriesItem::fromRow(l));
            ++prises;
        }
        if (prises > 0)
            continue;
        const QString n = QString::number(reprisesParAncre.value(ancre));
        if (versions.empty())
            torvJournal(QStringLiteral("rattrapage: ancre \"") + ancre + QStringLiteral("\" absente du catalogue, ") + n
                        + QStringLiteral(" reprise(s) sans recours"));
        else
            torvJournal(QStringLiteral("rattrapage: \"") + ancre + QStringLiteral("\" entierement sonde (")
                        + QString::number(versions.size()) + QStringLiteral(" version(s)), ") + n
                        + QStringLiteral(" reprise(s) toujours introuvable(s)"));
    }
    if (!reponse.empty())
        torvJournal(QStringLiteral("rattrapage: filet a ancre -> ") + QString::number(reponse.size())
                    + QStringLiteral(" version(s) de serie a sonder pour ") + QString::number(ancres.size())
                    + QStringLiteral(" groupe(s)"));

    if (budget <= 0)
        return reponse;
    const qint64 irresolues = qint64(reprisesIrresolues().first.size());
    if (irresolues == 0)
        return reponse;
    const qint64 chargees =
        compter(QStringLiteral("SELECT COUNT(*) AS n FROM series WHERE episodes_loaded_at IS NOT NULL;"));
    // Counts series loaded by whatever route, so once 600 have a load date the sweep stops for
    // good while progress rows stay unresolved. The anchored series are still returned.
    if (chargees >= kPlafond) {
        torvJournal(QStringLiteral("rattrapage: plafond ") + QString::number(kPlafond)
                    + QStringLiteral(" atteint - balayage arrete (") + QString::number(irresolues)
                    + QStringLiteral(" reprises restent introuvables)"));
        return reponse;
    }
    std::vector<Source> xtream;
    for (Source &s : sources()) {
        if (s.kind == SourceKind::xtream)
            xtream.push_back(std::move(s));
    }
    if (xtream.empty())
        return reponse;
    const qint64 total = std::min<qint64>(budget, kPlafond - chargees);
    // Equal shares by whole division: a total of 10 over 3 sources gives 3 each, and the remaining
    // one is not handed out.
    const qint64 part = total / qint64(xtream.size());
    std::vector<SeriesItem> ramassees;
    for (const Source &s : xtream) {
        // When sources outnumber the total the share is 0 and is raised to 1; the second bound
        // then stops the loop. With a total of 2 and 5 sources, the first two get one series each.
        const qint64 n = std::min(std::max<qint64>(part, 1), total - qint64(ramassees.size()));
        if (n < 1)
            break;
        for (const LigneSql &l : lire(QStringLiteral("SELECT * FROM series WHERE source_id = ? AND episodes_loaded_at "
                                                     "IS NULL ORDER BY added_ts DESC, id LIMIT ?;"),
                                      {s.id, n}))
            ramassees.push_back(SeriesItem::fromRow(l));
    }
    if (ramassees.empty())
        return reponse;
    // The sweep may pick a series the anchors already chose. It is dropped by id and not replaced,
    // so the call can return fewer series than the budget allows.
    QSet<qint64> deja;
    for (const SeriesItem &s : reponse)
        deja.insert(s.id);
    qint64 gardees = 0;
    std::vector<SeriesItem> nouvelles;
    for (SeriesItem &s : ramassees) {
        if (deja.contains(s.id))
            continue;
        nouvelles.push_back(std::move(s));
        ++gardees;
    }
    torvJournal(QStringLiteral("rattrapage: ") + QString::number(irresolues) + QStringLiteral(" reprises introuvables, ")
                + QString::number(gardees) + QStringLiteral(" series a sonder (") + QString::number(chargees + gardees)
                + u'/' + QString::number(kPlafond) + u')');
    // Appended after the anchored series, which keep the head of the list for a caller that stops
    // early.
    for (SeriesItem &s : nouvelles)
        reponse.push_back(std::move(s));
    return reponse;
}

// Takes the rows by value and moves them on. ecrireEpisodesAnalyses passes them from a const
// analysis, so they are copied there and the analysis stays whole.
EcritureEpisodes Repo::enregistrerEpisodes(const SeriesItem &s, std::vector<LigneDEpisode> rows)
{
    return enregistrerEpisodesStables(db_, s.groupKey, std::move(rows), s.id);
}

} // namespace quelso
