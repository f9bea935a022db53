#pragma once
// A series' episode list for a record page or the home screen's play-series
// action: the stored list while it is fresh, else the panel's, written back
// through a worker; every failure answers the stored list with the reason.
#include "data/fond/executeur_de_fond.h"
#include "data/models.h"
#include "data/repo/repo.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace quelso {

struct OptionsEpisodesDeFiche {
    // The executor that finishes a write the first one gave up for the lock
    // ("torv-fond"); none for a preload.
    ExecuteurDeFond *ecrivainPatient = nullptr;
    // The list the caller already holds, which spares the base read.
    std::optional<std::vector<Episode>> enBase;
    // The panel's receive time-out, when not the client's own.
    std::optional<Duree> delaiDuPanel;
};

// The first write waits this long for the lock, so that a gesture is never
// held behind the bulk worker.
inline constexpr int kAttenteDuGesteMs = 300;

// Never fails. Runs on the interface thread; the panel call runs on a worker
// of its own.
QCoro::Task<EpisodesRecus> chargerEpisodesDeFiche(ExecuteurDeFond &executeur, FournisseurDeContexte contexte,
                                                  SeriesItem serie, std::optional<Source> source,
                                                  OptionsEpisodesDeFiche options = {});

// Loaded less than 24 h ago.
bool listeDEpisodesFraiche(const SeriesItem &serie);
// Within the last 14 days, and not in the future.
bool estNouveau(std::optional<qint64> instant);

} // namespace quelso
