#pragma once
// An import atelier whose steps a test may replace one by one: a step left
// empty is the program's own. Set the steps before an import starts; the
// worker reads them while it runs.
#include "data/import/atelier_d_import.h"

#include <functional>
#include <memory>
#include <utility>

namespace quelso::test {

class AtelierDEssai final : public AtelierDuCatalogue {
public:
    std::function<void(TorvDb &, const Source &, const RapportDEtape &, Etape &, ListesXtream &&)> ecrivainXtream;
    std::function<void(TorvDb &, Etape &, qint64 sourceId, TrousDuVerrou &)> passes;
    std::function<std::unique_ptr<TrousDuVerrou>()> trous;

    void ecrireXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape,
                      ListesXtream &&listes) const override
    {
        if (ecrivainXtream)
            ecrivainXtream(db, source, stage, etape, std::move(listes));
        else
            AtelierDuCatalogue::ecrireXtream(db, source, stage, etape, std::move(listes));
    }
    void passesDeConfort(TorvDb &db, Etape &etape, qint64 sourceId, TrousDuVerrou &t) const override
    {
        if (passes)
            passes(db, etape, sourceId, t);
        else
            AtelierDuCatalogue::passesDeConfort(db, etape, sourceId, t);
    }
    std::unique_ptr<TrousDuVerrou> nouveauxTrous() const override
    {
        return trous ? trous() : AtelierDuCatalogue::nouveauxTrous();
    }
};

} // namespace quelso::test
