#pragma once
// The words and commands the player's control deck shows for the media in
// play, the words placed in advance so that later words do not shift the
// line, and the deck traversal kept in step with them. Plain functions of
// the page's state; the page hands them to the command line at each build.
#include "features/player/commande_du_pupitre.h"
#include "features/player/contexte_episode.h"
#include "features/player/ligne_lecteur.h"
#include "features/player/pupitre_lecteur.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// What the words depend on, gathered by the page for one build.
struct EntreesDesMots
{
    bool francais = true;
    PlayLoad charge;
    bool canZap = false;
    const ContexteDEpisode *contexte = nullptr;
    // The picture's definition word ("4K", "1080p", "720p", "SD"), when known.
    std::optional<QString> definition;
    // How many versions the film has.
    int versions = 0;
    // The current rate's label and the labels of all rates.
    QString vitesse;
    QStringList vitesses;
};

// Every definition word the quality word can take, then "Version".
QStringList variantesDeQualite();

// The up-next drawer can open: an episode (not live) of a known series with episodes.
bool _tiroirPossible(const PlayLoad &charge, const ContexteDEpisode *contexte);
// The previous and next episode words, in that order, each when known.
std::vector<PastillePupitre> _motsVoisins(bool francais, const PlayLoad &charge, const ContexteDEpisode *contexte);
std::vector<PastillePupitre> _pastilles(const EntreesDesMots &e);
std::vector<PastillePupitre> _motsAVenir(bool francais, const PlayLoad &charge);

std::vector<CommandeDuPupitre> _commandes(bool francais, const PlayLoad &charge, bool canZap, bool salon,
                                          bool enLecture, int pas, double iconeLecture);
int _commandesDuPlan(const PlayLoad &charge, bool canZap, bool salon);

void _recadrerLesMots(ParcoursPupitre &parcours, const std::vector<PastillePupitre> &mots);
// `offre`: no error shows and a prompt is on screen.
void _recadrerLesCommandes(ParcoursPupitre &parcours, const PlayLoad &charge, bool canZap, int nombre, bool offre);

} // namespace quelso
