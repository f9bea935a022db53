#pragma once
// The refresh of the interface mirror: the key-value entries, profiles and
// sources as a worker's connection reads them. The door guard sends it when
// the catalogue moved, to catch writes that the counters of the answering
// worker did not see (another worker, an import), and applies the answer with
// the mirror clock it read before sending.
#include "core/db.h"
#include "core/miroir_du_fil.h"
#include "data/fond/demande_de_fond.h"

namespace quelso {

struct DemandeMiroir {
    QString file() const { return QStringLiteral("miroir"); }

    InstantaneDuMiroir executer(EnvironnementDeFond &env)
    {
        return InstantaneDuMiroir::depuisLaBase(env.db.connexion());
    }
};

} // namespace quelso
