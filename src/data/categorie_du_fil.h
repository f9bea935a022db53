#pragma once
// The category of the live channel last started from the guide or the live
// page, kept in the catalogue's key-value notes so that the shell's live entry
// and the guide open on it.
#include "data/models.h"

#include <QString>

#include <optional>

namespace quelso {

class TorvDb;

// The last category of a live channel started from the guide or the live page,
// as the interface last wrote it; nothing when missing or empty.
std::optional<QString> torvDerniereCategorieDuFil(const TorvDb &db);
// Remembers the channel's category, when it has one.
void torvRetenirCategorieRegardee(TorvDb &db, const Channel &chaine);

} // namespace quelso
