#include "data/import/crochets_import.h"

#include "core/horloge.h"

#include <mutex>
#include <thread>

namespace quelso {

namespace {

class TrousProvisoires final : public TrousDuVerrouImport {
public:
    void trou() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        ++trous_;
        depuisLeTrou_.redemarrer();
    }
    void apresCommit() override
    {
        if (du())
            trou();
        else
            std::this_thread::yield();
    }
    int trous() const override { return trous_; }
    bool du() const override { return depuisLeTrou_.ecouleMs() >= 300; }

private:
    int trous_ = 0;
    Chrono depuisLeTrou_;
};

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
    c.nouveauxTrous = &trousDuVerrouProvisoires;
    return c;
}

std::mutex verrou;

CrochetsDImport &enVigueur()
{
    static CrochetsDImport crochets = provisoires();
    return crochets;
}

} // namespace

bool effacementPlausibleProvisoire(TorvDb &, qint64 avant, const QString &, qint64 recus, bool comprise)
{
    if (avant == 0 || recus >= avant)
        return true;
    return comprise && 2 * recus >= avant;
}

std::unique_ptr<TrousDuVerrouImport> trousDuVerrouProvisoires() { return std::make_unique<TrousProvisoires>(); }

void poserCrochetsDImport(const CrochetsDImport &crochets)
{
    std::lock_guard garde(verrou);
    CrochetsDImport &c = enVigueur();
    if (crochets.ecrireXtream)
        c.ecrireXtream = crochets.ecrireXtream;
    if (crochets.importerM3u)
        c.importerM3u = crochets.importerM3u;
    if (crochets.effacementPlausible)
        c.effacementPlausible = crochets.effacementPlausible;
    if (crochets.nouveauxTrous)
        c.nouveauxTrous = crochets.nouveauxTrous;
}

void retablirCrochetsDImport()
{
    std::lock_guard garde(verrou);
    enVigueur() = provisoires();
}

CrochetsDImport crochetsDImport()
{
    std::lock_guard garde(verrou);
    return enVigueur();
}

} // namespace quelso
