#pragma once
// The playlist's writer: a source's whole catalogue (categories, channels,
// films, series and episodes) from the entries of its playlist. Items are
// identified by their addresses, so that progress, favourites and history
// keep pointing at the same items from one import to the next.
#include "data/import/m3u.h"

namespace quelso {

class TorvDb;

// Writes the source's catalogue from `entrees`, learned labels installed
// beforehand. A source that has no rows yet is written by short transactions
// out of the readers' sight. One that has rows is compared row by row with
// the playlist, and only what changed is written: a small change in one
// immediate transaction (readers meet the old rows or the new ones), a large
// one by short transactions with the source out of the readers' sight until
// it is whole. The shrink check is the caller's.
void ecrireCatalogueM3u(TorvDb &db, qint64 sourceId, const EntreesM3u &entrees);

} // namespace quelso
