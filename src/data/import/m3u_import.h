#pragma once
// The import of an M3U source: the playlist is downloaded (or read from a
// local file) behind the body guard and read line by line as it arrives; its
// entries are sorted into live channels, films and series episodes by their
// addresses; the provider's title labels are learned; the shrink is checked;
// then the source's whole catalogue is rewritten in one transaction before the
// comfort passes. Items are identified by their addresses, so that progress,
// favourites and history keep pointing at the same items from one import to
// the next although every row is rewritten.
#include "data/import/etape_import.h"
#include "data/import/m3u.h"

#include <vector>

namespace quelso {

class AtelierDImport;
class TorvDb;
struct Source;

// The body of an M3U import inside the import worker (what
// `AtelierDuCatalogue::importerM3u` runs); the breather and the comfort passes
// come from `atelier`. Throws on failure or refusal; nothing is deleted before
// the writes, which are rolled back whole on failure.
void importM3u(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape,
               const AtelierDImport &atelier);

} // namespace quelso
