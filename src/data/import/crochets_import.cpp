#include "data/import/crochets_import.h"

#include "core/registre_de_crochets.h"

namespace quelso {

namespace {

CrochetsDImport provisoires()
{
    CrochetsDImport c;
    c.ecrireXtream = [](TorvDb &, const Source &, const RapportDEtape &, Etape &, ListesXtream &&) {
        throw ErreurEtat(QStringLiteral("ecriture du catalogue Xtream indisponible dans cette version"));
    };
    c.importerM3u = [](TorvDb &, const Source &, const RapportDEtape &, Etape &) {
        throw ErreurEtat(QStringLiteral("import des listes M3U indisponible dans cette version"));
    };
    c.effacementPlausible = &effacementPlausibleProvisoire;
    c.nouveauxTrous = [] { return std::make_unique<TrousDuVerrou>(); };
    return c;
}

using Registre = RegistreDeCrochets<CrochetsDImport, &CrochetsDImport::ecrireXtream, &CrochetsDImport::importerM3u,
                                    &CrochetsDImport::effacementPlausible, &CrochetsDImport::nouveauxTrous>;

Registre &registre()
{
    // Built at the first call, in a thread-safe way, so it is ready even for a caller that runs
    // during static initialisation.
    static Registre r(&provisoires);
    return r;
}

} // namespace

bool effacementPlausibleProvisoire(TorvDb &, qint64 avant, const QString &, qint64 recus, bool comprise)
{
    if (avant == 0 || recus >= avant)
        return true;
    // Doubling avoids the rounding of a division: of 101 rows, 51 received pass (102 >= 101) and
    // 50 do not; exactly half, 50 of 100, passes.
    return comprise && 2 * recus >= avant;
}

void poserCrochetsDImport(const CrochetsDImport &crochets) { registre().poser(crochets); }

void retablirCrochetsDImport() { registre().retablir(); }

CrochetsDImport crochetsDImport() { return registre().copie(); }

} // namespace quelso
