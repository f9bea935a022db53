#pragma once
// The texts of the account settings page that do not need the sync service.
#include <QString>

#include <optional>

namespace quelso {

// The relative time of the last sync (`derniere` in whole seconds since the
// epoch, none when never), seen from `maintenant`.
QString texteDerniereSynchro(std::optional<qint64> derniere, qint64 maintenant, bool francais);

} // namespace quelso
