#pragma once
// Why playback of a media ended. The playback service produces `completed`
// and `eof`; the next-episode sequencing adds `erreur` and `figee`.
#include <QString>

namespace quelso {

enum class CauseDeFin { completed, eof, erreur, figee };

// "CauseDeFin.completed", ...
QString texteCauseDeFin(CauseDeFin cause);
// The word used in trace lines: "completed", "eof", "erreur de flux", "position figee".
QString motCauseDeFin(CauseDeFin cause);

} // namespace quelso
