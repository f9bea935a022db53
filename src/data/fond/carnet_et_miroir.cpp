/*
 * Forwards the change clock, worker snapshots and source removals to the mirror a handle may
 * carry; a handle without one reads as clock 0 and ignores the rest.
 */
#include "data/fond/carnet_et_miroir.h"

#include "core/db.h"
#include "core/miroir_du_fil.h"

namespace quelso {

qint64 horlogeDuMiroir(const TorvDb &db)
{
    const MiroirDuFil *miroir = db.miroir();
    return miroir ? miroir->horloge() : 0;
}

void appliquerAuMiroir(TorvDb &db, const InstantaneDuMiroir &instantane, qint64 horlogeAuDepart)
{
    if (MiroirDuFil *miroir = db.miroir())
        miroir->appliquer(instantane, horlogeAuDepart);
}

void retirerSourceDuMiroir(TorvDb &db, qint64 sourceId)
{
    MiroirDuFil *miroir = db.miroir();
    if (!miroir)
        return;
    std::vector<LigneSql> restent;
    for (const LigneSql &l : miroir->sources()) {
        const ValeurSql id = l.valeur(QStringView(u"id"));
        // The type is tested before the value, so a row whose id is not an integer stays.
        if (!(id.type() == ValeurSql::Type::Entier && id.entier() == sourceId))
            restent.push_back(l);
    }
    if (restent.size() != miroir->sources().size())
        miroir->ecrireSources(std::move(restent));
}

} // namespace quelso
