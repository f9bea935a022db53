// A series' episode list from the panel: whether the answer may replace the
// stored list, and the write itself, done as differences so that the ids of
// kept episodes never move, under a write lock whose wait the caller bounds.
#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/import/garde_effacement.h"
#include "data/repo/repo.h"

namespace quelso {

namespace {

constexpr int kAttenteDeLaConnexionMs = 5000;

// Sets the write's own wait for the lock and puts the connection's back on
// every way out.
class AttenteBornee {
public:
    AttenteBornee(Connexion &connexion, std::optional<int> patience) : connexion_(connexion), posee_(patience)
    {
        if (posee_)
            connexion_.executer(QStringLiteral("PRAGMA busy_timeout = ") + QString::number(std::max(0, *patience))
                                + u';');
    }
    ~AttenteBornee()
    {
        if (!posee_)
            return;
        try {
            connexion_.executer(QStringLiteral("PRAGMA busy_timeout = ") + QString::number(kAttenteDeLaConnexionMs)
                                + u';');
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("episodes: attente du verrou non retablie (") + texteDeLErreur(e) + u')');
        }
    }
    AttenteBornee(const AttenteBornee &) = delete;
    AttenteBornee &operator=(const AttenteBornee &) = delete;

private:
    Connexion &connexion_;
    std::optional<int> posee_;
};

} // namespace

EpisodesRecus Repo::ecrireEpisodesRecus(const SeriesItem &s, const QJsonValue &reponse, std::optional<int> patience,
                                        bool illisible)
{
    const AnalyseEpisodes a = analyserEpisodes(reponse, s.id, s.sourceId);
    const bool comprise = a.avecEpisodes && !illisible;
    std::optional<QString> raison;
    if (!ecritureDEpisodesPermise(s, a, comprise, raison))
        return EpisodesRecus{episodes(s.id), true, raison};

    const AttenteBornee attente(db_.connexion(), patience);
    try {
        return EpisodesRecus{ecrireEpisodesAnalyses(s, a), false, std::nullopt};
    } catch (const ErreurSql &e) {
        if (e.codePrimaire() != 5)
            throw;
        torvJournal(QStringLiteral("episodes: « ") + s.cleanName + QStringLiteral(" » (series_id ") + s.seriesId
                    + QStringLiteral(") - base tenue au-dela de ")
                    + QString::number(patience.value_or(kAttenteDeLaConnexionMs))
                    + QStringLiteral(" ms, liste de la base servie, rien ecrit"));
    }
    return EpisodesRecus{episodes(s.id), true, QStringLiteral("base tenue par un autre ecrivain")};
}

bool Repo::ecritureDEpisodesPermise(const SeriesItem &s, const AnalyseEpisodes &a, bool comprise,
                                    std::optional<QString> &raison)
{
    const qint64 n = compter(QStringLiteral("SELECT COUNT(*) AS n FROM episodes WHERE series_pk = ?;"), {s.id});
    const qint64 recues = qint64(a.lignes.size());
    if (comprise
        && effacementPlausible(db_.connexion(), n, QStringLiteral("episodes serie ") + QString::number(s.id), recues,
                               true))
        return true;
    torvJournal(QStringLiteral("loadEpisodes: \"") + s.cleanName + QStringLiteral("\" (series_id ") + s.seriesId
                + QStringLiteral(") - ") + QString::number(recues) + QStringLiteral(" episodes recus pour ")
                + QString::number(n) + QStringLiteral(" en base, rien efface, pas de date de chargement posee"));
    raison = comprise ? QStringLiteral("reponse amputee (") + QString::number(recues) + QStringLiteral(" episodes pour ")
                            + QString::number(n) + u')'
                      : QStringLiteral("reponse sans episodes");
    return false;
}

std::vector<Episode> Repo::ecrireEpisodesAnalyses(const SeriesItem &s, const AnalyseEpisodes &a)
{
    Connexion &c = db_.connexion();
    ecrireSousVerrou(c, [&] {
        enregistrerEpisodes(s, a.lignes);
        // The load date tells the record page that the list is fresh.
        c.executer(QStringLiteral("UPDATE series SET plot = COALESCE(?, plot), backdrop = COALESCE(?, backdrop), "
                                  "episodes_loaded_at = ? WHERE id = ?;"),
                   {a.plot, a.backdrop, maintenantLocal().toSecsSinceEpoch(), s.id});
    });
    return episodes(s.id);
}

EcritureEpisodes Repo::enregistrerEpisodes(const SeriesItem &s, std::vector<LigneDEpisode> rows)
{
    return enregistrerEpisodesStables(db_, s.groupKey, std::move(rows), s.id);
}

} // namespace quelso
