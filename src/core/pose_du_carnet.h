#pragma once
// Applying the interface's deferred writes to the file. The same routine
// serves the journal writer on the "torv-fond" worker, the one-shot worker of
// a hand-over when the application hides, and the interface connection at
// exit: one write transaction per batch, one savepoint per write, and a mark
// per run ("gestes.fil" = "<run id>:<highest number applied>") written in the
// same transaction, so that a write that two of them try is applied once.
#include "core/geste_differe.h"
#include "core/sql.h"

#include <QString>

#include <vector>

namespace quelso {

// The key-value key of the mark.
inline const QString kCleGestesFil = QStringLiteral("gestes.fil");

struct ResultatDePose {
    // Writes found already applied by this run, and skipped.
    int sautes = 0;
    // Numbers of every write handled (applied, skipped or refused by the
    // database), in batch order: they may leave the queue.
    std::vector<qint64> traites;

    bool operator==(const ResultatDePose &) const = default;
};

// Applies `gestes` in order on `connexion` in one "BEGIN IMMEDIATE"
// transaction, waiting at most `busyMs` for the write lock. When the lock
// stays taken nothing is applied and nothing is handled. `lieu` names the
// applier in the "ECARTE" line of a write the database refuses (a constraint,
// type, range or SQL error); that write is rolled back alone and counts as
// handled. Any other failure (a full disk, an I/O error, no memory…) undoes
// the whole batch and passes on, the batch staying pending for a later
// attempt. The busy time-out is back to 5000 ms afterwards.
ResultatDePose poserLeCarnet(Connexion &connexion, const std::vector<GesteDiffere> &gestes, const QString &lieu,
                             int busyMs, const QString &seance);

// The highest number that run `seance` applied on this file, 0 when the mark
// belongs to another run or is missing.
qint64 poseJusqua(Connexion &connexion, const QString &seance);

} // namespace quelso
