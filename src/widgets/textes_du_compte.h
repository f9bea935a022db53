#pragma once
// The texts of the account settings page that do not need the sync service.
#include <QString>

#include <optional>

namespace quelso {

// The relative time of the last sync (`derniere` in whole seconds since the
// epoch, none when never), seen from `maintenant`.
QString texteDerniereSynchro(std::optional<qint64> derniere, qint64 maintenant, bool francais);

// A sign-in or sync failure as the page shows it. The account service words
// its failures in French, and stores and logs them so; in English they are
// put in English here, an unknown text is shown as it stands. The sync's
// clock warning and notes, stored in their French form, are said again from
// the message tables.
QString texteDuCompte(const QString &texte, bool francais);

} // namespace quelso
