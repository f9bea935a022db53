#pragma once
// Player pages in a test window, made as the navigator makes them: their
// load given before they complete.
#include "features/player/pupitre_lecteur.h"

#include <QByteArray>

namespace quelso {
class PlayerPageState;
struct PlayLoad;
} // namespace quelso

namespace quelso::test {

class FenetreQml;

// A black window of that size whose item "hote" holds the pages.
QByteArray sceneDuLecteur(int largeur, int hauteur);
// A page playing `charge` under the window's "hote", owned by the caller;
// null, with a test failure, when the page cannot be made.
PlayerPageState *creerPageDuLecteur(FenetreQml &f, const PlayLoad &charge);
// The place of the page's first deck word of that kind, or -1.
int indiceDuMot(PlayerPageState *page, MotDeLaLigne sorte);

} // namespace quelso::test
