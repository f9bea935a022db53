#pragma once
// What the import worker calls of the parts that write the catalogue. The
// worker owns the protocol, the connection and the stop; the writers of each
// kind of source, the deletion guard and the write-lock breather are installed
// here once at start by the modules that own them.
#include "core/trous_du_verrou.h"
#include "data/import/etape_import.h"
#include "data/import/listes_xtream.h"

#include <QString>

#include <functional>
#include <memory>

namespace quelso {

class TorvDb;
struct Source;

struct CrochetsDImport {
    // Writes an Xtream source's catalogue from what the panel gave: learns the
    // provider's labels, reports "ecriture" through the stage callback, checks
    // the shrink, writes in place and runs the comfort passes. Throws on failure
    // or refusal.
    std::function<void(TorvDb &, const Source &, const RapportDEtape &, Etape &, ListesXtream &&)> ecrireXtream;
    // The whole import of an M3U source (download, reading, writes, comfort).
    std::function<void(TorvDb &, const Source &, const RapportDEtape &, Etape &)> importerM3u;
    // Whether a write may delete rows: `avant` rows in base, `recus` received,
    // `comprise` false when the answer did not have the expected form.
    std::function<bool(TorvDb &, qint64 avant, const QString &libelle, qint64 recus, bool comprise)>
        effacementPlausible;
    // A new write-lock breather, for the rest of one import (the real one by
    // default; a test may hand out one that does not sleep).
    std::function<std::unique_ptr<TrousDuVerrou>()> nouveauxTrous;
};

// Installs the hooks; an empty member keeps the current one.
void poserCrochetsDImport(const CrochetsDImport &crochets);
// Puts every stand-in back.
void retablirCrochetsDImport();
// The hooks in force (a copy, safe to call from any thread).
CrochetsDImport crochetsDImport();

// Stand-ins until the owners install theirs. The writers refuse (an import
// must never report success without writing); the guard accepts only what
// needs no memory (nothing shrinks, or less than half is lost of an answer of
// the expected form).
bool effacementPlausibleProvisoire(TorvDb &db, qint64 avant, const QString &libelle, qint64 recus, bool comprise);

} // namespace quelso
