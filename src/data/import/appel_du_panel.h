#pragma once
// Where a panel call made for the interface thread runs: the Xtream client
// blocks its thread and logs there, so the call goes to a one-shot worker
// that first installs the log of the caller's folder (a bare pool thread has
// none, and its lines would never reach "quelso.log").
#include "core/isolat_ponctuel.h"
#include "core/journal.h"

#include <QFileInfo>
#include <QFuture>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace quelso {

// Runs `travail` on a worker named "torv-panel" with the calling thread's
// log folder; its value or its failure comes back through the future.
template <class F>
QFuture<std::invoke_result_t<F>> appelerLePanel(F travail)
{
    std::optional<QString> dossier;
    if (const std::optional<QString> chemin = cheminJournal())
        dossier = QFileInfo(*chemin).absolutePath();
    return lancerIsolatPonctuel(QStringLiteral("torv-panel"), [dossier, travail = std::move(travail)]() mutable {
        installerJournal(dossier);
        return travail();
    });
}

} // namespace quelso
