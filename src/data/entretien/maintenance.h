#pragma once
// Periodic upkeep of the catalogue file, run on a one-shot worker with a
// connection of its own: the people index, the purge of stale guide rows, the
// daily backup, refolding person names and compaction.
#include "data/metadata/oeuvre_a_enrichir.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace quelso {

class Connexion;

struct MaintenanceReport {
    qint64 peopleIndexed = 0;
    qint64 epgPurged = 0;
    qint64 bytesBefore = 0;
    qint64 bytesAfter = 0;
    bool vacuumed = false;
    bool backedUp = false;
    qint64 durationMs = 0;
    std::optional<QString> error;

    // The log line.
    QString toString() const;
};

// Labels the upkeep puts on itself among the heavy jobs in progress.
inline constexpr QLatin1StringView kLibelleEntretien("entretien");
inline constexpr QLatin1StringView kLibelleEntretienSauvegarde("entretien (sauvegarde due)");

// Runs one upkeep pass on a one-shot worker. `allowVacuum` is what the caller
// knew at the start; the pass also skips compaction when other heavy work
// (an import, the guide) has begun meanwhile.
QFuture<MaintenanceReport> runMaintenance(const QString &dbPath, bool allowVacuum);

// The pass itself, on the calling thread.
MaintenanceReport _maintenance(const QString &dbPath, bool allowVacuum);

// Steps, each taking the pass's connection (exposed for the worker and tests).
qint64 _indexPeople(Connexion &c);
qint64 _purgeEpg(Connexion &c);
bool _sauvegarderSiDue(Connexion &c, const QString &dbPath);
qint64 _reparerNomsReplies(Connexion &c);
QStringList _castNames(const std::optional<QString> &json);
std::optional<QString> _director(const std::optional<QString> &json);

// The works without metadata fetched since `floor` (seconds): films first,
// newest first, then series, at most `kMaxAEnrichir` in all; read on a
// one-shot worker with a read-only connection of its own. Never fails: what
// was gathered before a failure is the answer.
inline constexpr qint64 kMaxAEnrichir = 300;
QFuture<std::vector<OeuvreAEnrichir>> chercherAEnrichir(const QString &dbPath, qint64 floor);
std::vector<OeuvreAEnrichir> _chercherAEnrichir(const QString &dbPath, qint64 floor);

// Heavy work other than the upkeep's own is in progress.
bool autreTravailLourdEnCours();

} // namespace quelso
