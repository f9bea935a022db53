#include "data/fond/carnet_et_miroir.h"

#include "core/db.h"
#include "core/ombre_du_carnet.h"
#include "data/fond/crochets_de_fond.h"

namespace quelso {

void installerCarnetEtMiroir()
{
    CrochetsDeFond crochets;
    crochets.lireSousLeCarnet = &lireSousLeCarnet;
    crochets.armerLeCompteDuMiroir = [](TorvDb &db) { db.armerLeCompteDuMiroir(); };
    crochets.pousseeDuMiroir = [](TorvDb &db) { return db.pousseeDuMiroir(); };
    crochets.aUnMiroir = [](TorvDb &db) { return db.miroir() != nullptr; };
    crochets.horlogeDuMiroir = [](TorvDb &db) { return db.miroir() ? db.miroir()->horloge() : qint64(0); };
    crochets.appliquerAuMiroir = [](TorvDb &db, const InstantaneDuMiroir &instantane, qint64 horlogeAuDepart) {
        if (MiroirDuFil *miroir = db.miroir())
            miroir->appliquer(instantane, horlogeAuDepart);
    };
    poserCrochetsDeFond(crochets);
}

} // namespace quelso
