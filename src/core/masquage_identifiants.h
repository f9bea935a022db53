#pragma once
// Provider stream addresses carry the subscriber's user name and password, in
// the path or in the query. Every text that may quote one (error views, engine
// messages, trace lines) goes through here before anyone sees it.
#include <QString>

namespace quelso {

// Returns `texte` with the credentials of every address found in it replaced by
// "***"; punctuation that closes a sentence after an address is kept as is.
QString masquerIdentifiants(const QString &texte);

// Masks one address: user information, the two segments after "movie",
// "series" or "live", the first two of a three-segment stream path, and the
// values of the query keys username, password, user and pass. An address that
// does not parse is returned unchanged.
QString masquerUneUrl(const QString &adresse);

} // namespace quelso
