#pragma once
// The seam through which an import reaches the comfort passes that bring the
// derived data up to date once its rows are written (search columns, novelty
// dates, works projection and cross tables, home-rail memory). The module that
// owns those passes installs them once at start.
#include "data/import/crochets_import.h"

#include <functional>
#include <type_traits>

namespace quelso {

class TorvDb;
class Etape;

// The write-lock breather the import hooks hand out.
using TrousDeLImport = std::remove_reference_t<decltype(*crochetsDImport().nouveauxTrous())>;

// Runs every pass for the source on the worker's connection with the import's
// breather; reports "confort" stages through the tracker. A failed pass is
// logged and recorded by the passes themselves and never fails the import.
using PassesDeConfort = std::function<void(TorvDb &, Etape &, qint64 sourceId, TrousDeLImport &)>;

// Installs the passes; an empty function keeps the current ones.
void poserPassesDeConfort(PassesDeConfort passes);
// Puts the stand-in back.
void retablirPassesDeConfort();
// The passes in force.
PassesDeConfort passesDeConfort();

// The stand-in until the passes exist: says in the log that none ran. The
// catalogue stays sound: every in-place write raised the catalogue epoch, so
// nothing trusts derived tables built before it.
void passesDeConfortProvisoires(TorvDb &db, Etape &etape, qint64 sourceId, TrousDeLImport &trous);

} // namespace quelso
