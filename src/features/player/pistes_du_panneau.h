#pragma once
// The track panel's two columns (audio, subtitles) and the readable name of a
// track, in the active message set's language ("fr" French, else English).
// Track titles and languages come from media files: they are plain text.
#include "features/player/panneaux_lecteur.h"
#include "player/moteur_lecteur.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// "Français (AC3)" for the code fre and the title "FRANÇAIS - AC3": the
// language's name, then what the title adds once the language's own word is
// taken off its start; a language outside the table keeps the plain name.
QString nomDePisteEnClair(const QString &langue, const std::optional<QString> &titre,
                          const std::optional<QString> &codeDeLangue, const QString &repli);

// `idAudioDuMoteur`: the engine's "aid"; `idAudioCourant` and
// `idSousTitreCourant`: the engine player's current tracks; `idSousTitreRefuse`:
// the track nobody can show; the track lists as the engine gives them (led by
// "auto" and "no"); `lignesEnPlus` follow the subtitle rows.
std::vector<ColonnePanneau> colonnesDesPistes(const std::optional<QString> &idAudioDuMoteur,
                                              const QString &idAudioCourant, const QString &idSousTitreCourant,
                                              const std::optional<QString> &idSousTitreRefuse, const QString &langue,
                                              const std::function<void(const PisteMoteur &)> &actionAudio,
                                              const std::function<void(const PisteMoteur &)> &actionSousTitre,
                                              const QList<PisteMoteur> &pistesAudio,
                                              const QList<PisteMoteur> &pistesSousTitres,
                                              const std::vector<LignePanneau> &lignesEnPlus = {});

} // namespace quelso
