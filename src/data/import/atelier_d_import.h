#pragma once
// What the import worker calls of the parts that write the catalogue. The
// worker owns the protocol, the connection and the stop; the atelier it is
// handed writes what the provider gave, runs the comfort passes after the
// writes and gives out the write-lock breather they share. The program's own
// is `AtelierDuCatalogue`; a test derives from it to watch or pace one step.
#include "core/trous_du_verrou.h"
#include "data/import/etape_import.h"
#include "data/import/listes_xtream.h"

#include <memory>

namespace quelso {

class TorvDb;
struct Source;

class AtelierDImport {
public:
    virtual ~AtelierDImport() = default;

    // Writes an Xtream source's catalogue from what the panel gave: learns the
    // provider's labels, reports "ecriture" through the stage callback, checks
    // the shrink, writes in place and runs the comfort passes. Throws on
    // failure or refusal.
    virtual void ecrireXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape,
                              ListesXtream &&listes) const = 0;
    // The whole import of an M3U source (download, reading, writes, comfort).
    virtual void importerM3u(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape) const = 0;
    // The comfort passes once the source's rows are written.
    virtual void passesDeConfort(TorvDb &db, Etape &etape, qint64 sourceId, TrousDuVerrou &trous) const = 0;
    // A new write-lock breather, for the rest of one import.
    virtual std::unique_ptr<TrousDuVerrou> nouveauxTrous() const = 0;
};

// The writers of each kind of source, the comfort passes and the breather
// that sleeps for real.
class AtelierDuCatalogue : public AtelierDImport {
public:
    void ecrireXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape,
                      ListesXtream &&listes) const override;
    void importerM3u(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape) const override;
    void passesDeConfort(TorvDb &db, Etape &etape, qint64 sourceId, TrousDuVerrou &trous) const override;
    std::unique_ptr<TrousDuVerrou> nouveauxTrous() const override;
};

} // namespace quelso
