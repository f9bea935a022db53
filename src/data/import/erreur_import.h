#pragma once
// The sentence shown to the user when an import fails, made from the raw
// failure text that the import worker reports (a database error, a transport
// failure of the HTTP client, a panel's refusal, a refused playlist...).
#include <QString>

namespace quelso {

// `langue` is the active message set's language code ("fr" gives the French
// sentences, any other the English ones; a few exist in French only);
// `xtream` is false for an M3U playlist. Never fails.
QString messageErreurImport(const QString &texte, const QString &langue, bool xtream);

} // namespace quelso
