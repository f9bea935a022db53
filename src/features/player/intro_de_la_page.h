#pragma once
// Skipping an episode's opening: where the intro ends (the end the viewer
// marked for the series, the skip-time service, the media's chapters), when
// the skip offer shows, which prompt OK and Back act on, and the markers on
// the timeline. Pure rules over the page's values; the page keeps the state.
#include "data/skip_times.h"
#include "features/player/reperes_barre.h"
#include "features/player/pupitre_lecteur.h"
#include "player/enchainement.h"
#include "player/player_service.h"

#include <QList>
#include <QString>

#include <optional>

namespace quelso {

// The key-value entry of the intro end marked for a series.
QString cleDeFinDIntro(qint64 serieId);
// The stored text of an intro end: one decimal, a point whatever the locale.
QString texteDeFinDIntro(double secondes);
// The stored text read back; none when absent or unreadable.
std::optional<double> lireFinDIntro(const std::optional<QString> &texte);

// The end of the chapter playing at `position` (seconds) when it is an intro:
// titled like one, or the first or second of several ending before 360 s.
std::optional<double> _introChapterEnd(double position, const QList<Chapitre> &chapitres, double duree);

// What the page's intro rules read.
struct SourcesDIntro
{
    std::optional<double> finApprise;
    std::optional<TempsDeSaut> sauts;
    QList<Chapitre> chapitres;
    double duree = 0;
};

// Where a skip from `position` (seconds) lands, rounded to whole milliseconds;
// none when there is nothing to skip.
std::optional<double> _introJumpTarget(double position, const SourcesDIntro &sources);

// Whether the skip offer shows at the whole-second `position`.
// `debutDeCarte`: the end-card start in seconds, read only when a next episode is known.
bool _passerIntroVisible(qint64 position, double duree, bool episode, bool erreur, bool introEcartee,
                         bool suivantConnu, std::optional<double> debutDeCarte, bool cibleConnue);

// What OK and Back act on while the focus is outside the deck.
Invite _inviteALEcran(bool episode, bool erreur, const std::optional<CarteDeSuite> &carte, bool passerIntro);

// The timeline's intro span and credits start.
ReperesBarre _reperesBarre(double duree, bool direct, const std::optional<TempsDeSaut> &sauts,
                           std::optional<double> finApprise, std::optional<double> generiqueS);

} // namespace quelso
