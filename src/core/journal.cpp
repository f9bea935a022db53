#include "core/journal.h"

#include <cstdio>

namespace quelso {

// Provisional writer: standard error until the real log lands.
void torvJournal(const QString &texte, std::optional<bool>)
{
    std::fprintf(stderr, "%s\n", texte.toUtf8().constData());
}

void installerJournal(const std::optional<QString> &) {}

} // namespace quelso
