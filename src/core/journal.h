#pragma once
// The program's one logging call. Each execution context (the interface thread,
// each worker) has its own writer on the shared "quelso.log".
#include <QString>
#include <optional>

namespace quelso {

// Logs one line. `incident` forces (true) or forbids (false) the incident
// treatment; without it the text's own words decide. Never throws.
void torvJournal(const QString &texte, std::optional<bool> incident = std::nullopt);

// Installs this execution context's writer on `dossier` and writes what waited
// in memory; no folder uninstalls.
void installerJournal(const std::optional<QString> &dossier);

} // namespace quelso
