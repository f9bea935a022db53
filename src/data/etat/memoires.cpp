/*
 * Builds three memories over the gesture executor, each with a context supplier that reads the
 * container at each call. The record memory alone listens for changes here; the other two are
 * created without listeners.
 */
#include "data/etat/memoires.h"

#include "data/etat/entrees.h"

namespace quelso {

const Fournisseur<MemoireFiches> memoireFichesProvider{
    "memoireFichesProvider", [](Creation &c) {
        auto memoire =
            std::make_shared<MemoireFiches>(c.regarder(lecteurDeGesteProvider), contexteCourant(c.conteneur()));
        // A record read under other versions or for another profile is stale.
        MemoireFiches *m = memoire.get();
        // Generic parameters let one closure serve the integer counters and the optional profile.
        // The raw pointer owns nothing, so it is valid only while the memory lives.
        const auto vider = [m](const auto &, const auto &) { m->vider(); };
        c.ecouter(catalogVersionProvider, vider);
        c.ecouter(watchVersionProvider, vider);
        c.ecouter(filtreVersionProvider, vider);
        c.ecouter(activeProfileProvider, vider);
        return memoire;
    }};

const Fournisseur<MemoireDuDirect> memoireDuDirectProvider{
    "memoireDuDirectProvider", [](Creation &c) {
        return std::make_shared<MemoireDuDirect>(c.regarder(lecteurDeGesteProvider), contexteCourant(c.conteneur()));
    }};

const Fournisseur<RattrapageDesAffiches> rattrapageAffichesProvider{
    "rattrapageAffichesProvider", [](Creation &c) {
        return std::make_shared<RattrapageDesAffiches>(c.regarder(lecteurDeGesteProvider),
                                                       contexteCourant(c.conteneur()));
    }};

} // namespace quelso
