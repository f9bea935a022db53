#pragma once
// The user's track choices, remembered per series or film in the key-value
// table so that the next episode (or the next play of the film) comes back
// with the same audio and subtitles.
#include <QString>

namespace quelso {

class TorvDb;

// Writes, for the memory key `cle` and `genre` "audio" or "sub":
// "track.<genre>.<cle>" the id, "track.<genre>.lang.<cle>" the language,
// "track.<genre>.titre.<cle>" the title ("" when none) and "track.ts.<cle>"
// the time of the choice in whole seconds since the epoch.
void memoriserPiste(TorvDb &db, const QString &cle, const QString &genre, const QString &id, const QString &langue,
                    const QString &titre);

} // namespace quelso
