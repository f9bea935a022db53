#pragma once
// The platform's locale name as the system gives it ("fr_FR.UTF-8"), before
// any mapping of ours: territories the system still names by a withdrawn code
// reach the callers as written.
#include <QString>

namespace quelso {

// LC_ALL, else LC_MESSAGES, else LANG (the first that is set and not empty),
// else Qt's reading of the system locale. "C" and "POSIX" have no territory.
QString nomDeLaLocalePlateforme();

} // namespace quelso
