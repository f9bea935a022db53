#pragma once
// The rules of the track panel that need no screen: which tracks can be
// chosen, which one shows as selected, and the names of languages in the
// active message set's language ("fr" gives French, any other English; the
// record pages use the same names).
#include "player/moteur_lecteur.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

// The language's name for a code as media files give it ("fre", " ENG ");
// none for an empty code or one outside the program's fifteen languages.
std::optional<QString> nomDeLangue(const QString &langue, const std::optional<QString> &code);

// The words that may open a track title in the code's language ("francais",
// "french" for fre); empty for a code outside the table.
QStringList motsDeTitre(const std::optional<QString> &code);

// When `titre` begins with `mot` once folded for search (case and accents
// ignored), the index just after that beginning, past any following
// characters that fold to nothing; else none.
std::optional<qsizetype> finDuDebutReplie(const QString &titre, const QString &mot);

// The audio tracks but the pseudo-tracks "auto" and "no".
QList<PisteMoteur> pistesAudioChoisissables(const QList<PisteMoteur> &pistes);
// The subtitle tracks but "auto": "no" stays, the row that turns them off.
QList<PisteMoteur> sousTitresChoisissables(const QList<PisteMoteur> &pistes);
// The audio id to show as selected: the player's current track when it is a
// real one, else the engine's "aid" when a selectable track has it, else the
// only selectable track; none otherwise.
std::optional<QString> idAudioEffectif(const std::optional<QString> &idDuMoteur,
                                       const QList<PisteMoteur> &choisissables, const QString &idCourant);
// A track the engine refused is not shown as selected: "off" is.
QString idSousTitreEffectif(const QString &idCourant, const std::optional<QString> &idRefuse);

} // namespace quelso
