#pragma once
// A series' episode list as the panel's series-info call gives it, turned into
// episode rows and written as differences against the stored rows: an episode
// that is kept (unchanged or changed) keeps its row id, so progress, downloads
// and open record pages stay attached to it. The panel's answers are read
// leniently: every key is optional and numbers may come as texts.
#include "core/sql.h"

#include <QJsonValue>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace quelso {

class TorvDb;

// One episode row, in the order of the insert statement: source id, series pk,
// season, episode, title, stream id, container, plot, still, duration in
// seconds, added time.
using LigneDEpisode = std::array<ValeurSql, 11>;

struct AnalyseEpisodes {
    std::vector<LigneDEpisode> lignes; // one per usable episode, in answer order
    bool avecEpisodes = false;         // the answer is an object with the key "episodes"
    std::optional<QString> plot;       // the series' synopsis
    std::optional<QString> backdrop;   // the series' first backdrop address
};

// A write computed against the stored rows of one series.
struct EcriturePreparee {
    qint64 seriesPk = 0;
    QString groupKey;
    std::vector<LigneDEpisode> recues;
    qint64 avant = 0;
    // Stored count, largest id and sum of ids, to check under the write lock
    // that the rows are still those compared against.
    std::tuple<qint64, qint64, qint64> etat{0, 0, 0};
    qint64 inchanges = 0;
    std::vector<std::pair<qint64, LigneDEpisode>> modifications; // stored id, received row
    std::vector<LigneDEpisode> ajouts;
    std::vector<qint64> suppressions;
};

// What a write changed.
struct EcritureEpisodes {
    qint64 avant = 0;
    qint64 modifies = 0;
    qint64 ajoutes = 0;
    qint64 supprimes = 0;
    bool operator==(const EcritureEpisodes &) const = default;
};

// Reads the decoded series-info answer (any JSON value).
AnalyseEpisodes analyserEpisodes(const QJsonValue &reponse, qint64 seriesPk, qint64 sourceId);

// Matches the received rows with the stored rows of the series by stream id,
// each stored row at most once, in id order. Only reads.
EcriturePreparee ecritureEpisodesPreparee(Connexion &connexion, const QString &groupKey,
                                          std::vector<LigneDEpisode> recues, qint64 seriesPk);

// Deletes, updates, inserts, then gives the series' group key to the episode
// progress rows that have none (and then asks the account sync for a full
// pass). Must run inside a write transaction.
EcritureEpisodes appliquerEcritureEpisodes(TorvDb &db, const EcriturePreparee &p);

// Prepares then applies on the handle's connection.
EcritureEpisodes enregistrerEpisodesStables(TorvDb &db, const QString &groupKey, std::vector<LigneDEpisode> rows,
                                            qint64 seriesPk);

// "BEGIN IMMEDIATE;", the work, "COMMIT;"; rolled back when anything fails,
// the failure passed on.
template <class F>
decltype(auto) ecrireSousVerrou(Connexion &connexion, F &&travail);

// Whether the stored rows of the prepared write's series are still those it
// was compared against (same count, largest id and sum of ids).
bool ecritureToujoursValable(Connexion &connexion, const EcriturePreparee &p);

// Under the write lock: the prepared write (prepared again from the same
// inputs when another writer changed the rows since), then `ensuite` in the
// same transaction. The preparation can run outside the lock, which is then
// held only for the check and the statements.
EcritureEpisodes ecrireEpisodesSousVerrou(TorvDb &db, const EcriturePreparee &p,
                                          const std::function<void()> &ensuite = {});

namespace detail {
void commencerSousVerrou(Connexion &connexion);
void validerSousVerrou(Connexion &connexion);
void annulerSousVerrou(Connexion &connexion);
} // namespace detail

template <class F>
decltype(auto) ecrireSousVerrou(Connexion &connexion, F &&travail)
{
    detail::commencerSousVerrou(connexion);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            std::forward<F>(travail)();
            detail::validerSousVerrou(connexion);
        } else {
            auto resultat = std::forward<F>(travail)();
            detail::validerSousVerrou(connexion);
            return resultat;
        }
    } catch (...) {
        detail::annulerSousVerrou(connexion);
        throw;
    }
}

} // namespace quelso
