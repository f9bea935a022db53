#pragma once
// The data folder holds the catalogue, the log and the sealed credentials: it
// is the user's alone (0700), and so is every file the program writes there
// (0600), whatever the process's umask and whatever an earlier version left.
#include <QString>

namespace quelso {

// Makes `dossier` (and the folders missing above it) and gives it mode 0700.
// False when it cannot be made.
bool preparerDossierPrive(const QString &dossier);

// Gives an existing file mode 0600; a link is left alone (its target is not
// ours to change). Nothing happens when the file is absent.
void rendreFichierPrive(const QString &chemin);

// Creates `chemin` empty with mode 0600 when it does not exist (never through
// a link), else gives it mode 0600.
void creerFichierPrive(const QString &chemin);

} // namespace quelso
