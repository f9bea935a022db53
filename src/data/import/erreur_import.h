#pragma once
// The sentence shown to the user when an import fails, made from the raw
// failure text that the import worker reports (a database error, a transport
// failure of the HTTP client, a panel's refusal, a refused playlist...).
#include <QString>

namespace quelso {

// `langue` is the active message set's language code ("fr" gives the French
// sentences, any other the English ones);
// `xtream` is false for an M3U playlist. Never fails.
QString messageErreurImport(const QString &texte, const QString &langue, bool xtream);

// The raw failure text as the details under that sentence show it: the
// program's own French wordings put in English when `langue` is not "fr" (the
// log keeps them as written); names, addresses and the system's words unchanged.
QString detailErreurImport(const QString &texte, const QString &langue);

} // namespace quelso
