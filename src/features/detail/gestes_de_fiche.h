#pragma once
// What the film and series record pages share around their gestures: a play
// action run through the launch gate that never lets a failure escape, the
// rule that says whether a record's metadata is current, the opening of a
// trailer, and whether user writes still wait to reach the database.
#include "data/demandes/demandes_fiches.h"
#include "data/demandes/porte_des_lectures.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QQuickItem;

namespace quelso {

class Conteneur;

// Runs `action` through the gate (a press while another launch is prepared
// does nothing). The gate opens again however the action ends; a failure is
// logged once, naming `geste` and the failure's kind only, and goes no further.
QCoro::Task<> passerSousLaPorte(PorteDesLectures &porte, std::function<QCoro::Task<>()> action, QString geste);

// Current metadata needs no enrichment: a cache row exists, it is at most
// 2591999 s old, and it has no record or one with its details.
bool metadonneesCourantes(const FicheTmdb &tmdb, qint64 maintenantS);

// Opens a trailer through the outside-link opener, without waiting; the
// message bar says so when it cannot.
void ouvrirBandeAnnonce(QQuickItem *contexte, const QString &cleVideo);

// Deferred writes still wait on the interface handle.
bool ecrituresEnAttente(Conteneur &conteneur);

} // namespace quelso
