#pragma once
// The one way a page that shows channels (the live list, the guide, Home,
// search) starts one in the player: the source's credentials opened first
// (read in the first seconds, they may wait for the sealing key), then the
// repository's play load of the channel (the live format in force, the
// channel's own stream options) stamped with how and when it was asked, handed
// to `lire`. The player's own starts (arrows, numbers, the channel panel,
// retries) build their loads through the same repository call.
#include "data/models.h"

#include <QObject>

#include <functional>

namespace quelso {

// Nothing happens when the credentials cannot be opened or the channel has
// no address, nor once `gardien` is gone.
void lancerLaChaine(QObject *gardien, const Channel &chaine, const Source &source, const QString &extension,
                    DepartDuDirect depart, std::function<void(const PlayLoad &)> lire);

// Pushes the load to the player route.
void ouvrirLeLecteur(const PlayLoad &charge);

} // namespace quelso
