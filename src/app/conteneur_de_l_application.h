#pragma once
// The container of the running program: made at the start-up step "premier
// rendu" with the three values start-up has, it adds the entries of the
// layers above the data (the playback service, the router) and shows the
// change counters to QML as the context property "torvVersions".
#include "data/etat/entrees.h"
#include "player/player_service.h"

class QQmlEngine;

namespace quelso {

struct ValeursDuConteneur;
class EntreesDeLApplication;
class TorvRouteur;

// The playback service, with hardware decoding when "hw_render" is "1".
extern const Fournisseur<PlayerService> playerServiceProvider;
// The router; creating it starts the background services (once each).
extern const Fournisseur<TorvRouteur> routerProvider;
// The program's input as the screens that give way to it listen to it;
// installed on the application while this run's container lives.
extern const Fournisseur<EntreesDeLApplication> entreesDeLApplicationProvider;

// The container of this run; null before "premier rendu" and after the end.
Conteneur *conteneurCourant();
// `c` while it is still the container of this run and not disposed: what a
// page that keeps a container checks before it uses it again.
Conteneur *conteneurVivant(Conteneur *c);
// Makes the container of this run and shows its counters to `moteur`.
void creerLeConteneur(const ValeursDuConteneur &valeurs, QQmlEngine &moteur);
// The root navigator was built: the router's services start (once each).
void routeurConstruit();
// Disposes the container of this run, before the handle it was given closes.
void fermerLeConteneur();
// At exit: the import and guide workers of this run's container stop and give
// the write lock back (nothing when no import controller was made).
void interrompreLesTravauxDuConteneur();

} // namespace quelso
