#include "data/fond/carnet_et_miroir.h"

#include "core/db.h"
#include "core/ombre_du_carnet.h"
#include "core/miroir_du_fil.h"
#include "data/fond/crochets_de_fond.h"
#include "data/repo/crochets_du_depot.h"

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
    // A deleted source leaves what the interface reads at once, not at the
    // next snapshot a few seconds later.
    poserCrochetsDuDepot({.retirerSourceDuMiroir = [](TorvDb &db, qint64 sourceId) {
        MiroirDuFil *miroir = db.miroir();
        if (!miroir)
            return;
        std::vector<LigneSql> restent;
        for (const LigneSql &l : miroir->sources()) {
            const ValeurSql id = l.valeur(QStringView(u"id"));
            if (!(id.type() == ValeurSql::Type::Entier && id.entier() == sourceId))
                restent.push_back(l);
        }
        if (restent.size() != miroir->sources().size())
            miroir->ecrireSources(std::move(restent));
    }});
}

} // namespace quelso
