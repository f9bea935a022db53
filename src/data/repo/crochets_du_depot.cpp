#include "data/repo/crochets_du_depot.h"

#include "core/registre_de_crochets.h"
#include "data/projection/croisements.h"

namespace quelso {

namespace {

CrochetsDuDepot crochetsProvisoires()
{
    CrochetsDuDepot c;
    // Until the cross tables can be rebuilt, they are switched off: a stale
    // class table must never serve a grid.
    c.refaireCroisements = [](Connexion &connexion, const QString &raison) { desarmerCroisements(connexion, raison); };
    // No mirror yet: nothing to keep in step.
    c.retirerSourceDuMiroir = [](TorvDb &, qint64) {};
    return c;
}

using Registre = RegistreDeCrochets<CrochetsDuDepot, &CrochetsDuDepot::refaireCroisements,
                                    &CrochetsDuDepot::retirerSourceDuMiroir>;

Registre &registre()
{
    static Registre r(&crochetsProvisoires);
    return r;
}

} // namespace

void poserCrochetsDuDepot(const CrochetsDuDepot &crochets) { registre().poser(crochets); }

void retablirCrochetsDuDepot() { registre().retablir(); }

CrochetsDuDepot crochetsDuDepot() { return registre().copie(); }

} // namespace quelso
