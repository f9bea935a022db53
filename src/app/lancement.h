#pragma once
// The launch of this run: while sources exist and the launch has not
// finished, the launch loader runs over the real launch work; its state lives
// in the container, where the launch screen reads it. At its end the router
// goes to the profile gate, or to the source editor when the loader asks for
// a source to be repaired.
#include "data/chargement/chargeur_du_lancement.h"
#include "data/etat/conteneur.h"

#include <memory>

namespace quelso {

struct LancementDuChargement {
    std::unique_ptr<TravauxDuLancement> travaux;
    std::unique_ptr<ChargeurDuLancement> chargeur;
    bool fini = false;
};
// Created when the launch starts; holds the loader whose state screens show.
extern const Fournisseur<LancementDuChargement> lancementProvider;
// Raised at each change of the loader's state.
extern const Changeable<int> etatDuChargementVersionProvider;

// Starts the launch when sources exist and it has not finished (once).
void demarrerLeLancementSiBesoin(Conteneur &conteneur);

} // namespace quelso
