#pragma once
// The container's memories of the interface thread, each on "torv-geste"
// with the shared context supplier: the record pages' memory (emptied on each
// change of the catalogue, watch or filter version and of the active
// profile), the live-TV memory and the poster catch-up of the grids.
#include "data/etat/conteneur.h"
#include "data/memoires/memoire_du_direct.h"
#include "data/memoires/memoire_fiches.h"
#include "data/memoires/rattrapage_des_affiches.h"

namespace quelso {

extern const Fournisseur<MemoireFiches> memoireFichesProvider;
extern const Fournisseur<MemoireDuDirect> memoireDuDirectProvider;
extern const Fournisseur<RattrapageDesAffiches> rattrapageAffichesProvider;

} // namespace quelso
