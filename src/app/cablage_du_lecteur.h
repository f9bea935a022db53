#pragma once
// How the playback service, which knows nothing of profiles, the repository,
// the key-value table or the log, is tied to them: progress is saved for the
// active profile (and logged at most once a minute per title), chosen tracks
// are remembered under "track.", the chosen volume is kept for the next run,
// trace lines and play/pause changes go to the log and to the frame instrument.
#include "core/journal_compteurs.h"

#include <QString>

namespace quelso {

class Conteneur;
class PlayerService;

// The one progress-log cadence of the program (a 60 s window per title),
// writing to the log; made at its first use. Interface thread only.
JournalProgression &cadenceProgression();

// Fills the service's progress, track, trace and play/pause slots; the slots
// read the container at each call and do nothing once it is disposed.
void cablerLeLecteur(PlayerService &service, Conteneur &conteneur);

} // namespace quelso
