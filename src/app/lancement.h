#pragma once
// The launch of this run: while sources exist and the launch has not
// finished, the launch page starts the launch loader over the real launch work
// once its first frame is on screen; the loader's state lives in the
// container, where the launch screen reads it. At its end the router goes to
// the profile gate, or to the source editor when the loader asks for a source
// to be repaired.
#include "data/chargement/chargeur_du_lancement.h"
#include "data/etat/conteneur.h"

#include <functional>
#include <memory>

namespace quelso {

struct LancementDuChargement {
    std::shared_ptr<TravauxDuLancement> travaux;
    std::shared_ptr<ChargeurDuLancement> chargeur;
    bool demarre = false;
    bool fini = false;
    // Set when the container is disposed: nothing follows the loader's end then.
    std::shared_ptr<bool> conteneurDispose = std::make_shared<bool>(false);
};
// Created by the first read; holds the loader whose state screens show.
extern const Fournisseur<LancementDuChargement> lancementProvider;
// Raised at each change of the loader's state.
extern const Changeable<int> etatDuChargementVersionProvider;

// Whether this container's launch is still to run: sources exist, the launch
// has not finished and nobody started it yet.
bool lancementARealiser(Conteneur &conteneur);

// Runs the launch loader to its end, then goes on with "go": to the source
// editor when a source must be repaired (the launch-finished flag unchanged),
// else the flag is set and the profile gate follows. Nothing follows when the
// container was disposed or `pageMontee` answers false by then. At most one
// run per container; a second call ends at once.
QCoro::Task<> deroulerLeLancement(Conteneur &conteneur, std::function<bool()> pageMontee);

} // namespace quelso
