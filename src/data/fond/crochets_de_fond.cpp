#include "data/fond/crochets_de_fond.h"

#include "core/registre_de_crochets.h"

namespace quelso {

namespace {

CrochetsDeFond crochetsProvisoires()
{
    CrochetsDeFond c;
    c.lireSousLeCarnet = [](Connexion &, const std::vector<GesteDiffere> &, const QString &,
                            const std::function<void()> &lecture, const QString &) { lecture(); };
    c.armerLeCompteDuMiroir = [](TorvDb &) {};
    c.pousseeDuMiroir = [](TorvDb &) { return std::shared_ptr<const InstantaneDuMiroir>(); };
    c.aUnMiroir = [](TorvDb &) { return false; };
    c.horlogeDuMiroir = [](TorvDb &) { return qint64(0); };
    c.appliquerAuMiroir = [](TorvDb &, const InstantaneDuMiroir &, qint64) {};
    return c;
}

using Registre =
    RegistreDeCrochets<CrochetsDeFond, &CrochetsDeFond::lireSousLeCarnet, &CrochetsDeFond::armerLeCompteDuMiroir,
                       &CrochetsDeFond::pousseeDuMiroir, &CrochetsDeFond::aUnMiroir,
                       &CrochetsDeFond::horlogeDuMiroir, &CrochetsDeFond::appliquerAuMiroir>;

Registre &registre()
{
    static Registre r(&crochetsProvisoires);
    return r;
}

} // namespace

void poserCrochetsDeFond(const CrochetsDeFond &crochets) { registre().poser(crochets); }

void retablirCrochetsDeFond() { registre().retablir(); }

CrochetsDeFond crochetsDeFond() { return registre().copie(); }

} // namespace quelso
