#pragma once
// What the film and series record pages share around their gestures: the
// rule that says whether a record's metadata is current, the opening of a
// trailer, and whether user writes still wait to reach the database. (A play
// action run through the launch gate is in lecture_sous_la_porte.h.)
#include "data/demandes/demandes_fiches.h"

#include <QString>

class QQuickItem;

namespace quelso {

class Conteneur;

// Current metadata needs no enrichment: a cache row exists, it is at most
// 2591999 s old, and it has no record or one with its details.
bool metadonneesCourantes(const FicheTmdb &tmdb, qint64 maintenantS);

// Opens a trailer through the outside-link opener, without waiting; the
// message bar says so when it cannot.
void ouvrirBandeAnnonce(QQuickItem *contexte, const QString &cleVideo);

// Deferred writes still wait on the interface handle.
bool ecrituresEnAttente(Conteneur &conteneur);

} // namespace quelso
