#pragma once
// A catalogue file found damaged while the program runs stays in use until
// the next start, which puts it aside and restores the last backup (or starts
// an empty file). The user's deferred writes queued from then on (watch
// progress, marks, favourites, profiles, preferences) would go with it: the
// interface handle also keeps them in a file of their own beside the database,
// "<base>.ecritures-de-secours.jsonl", and the next start applies them to the
// file it opens, then deletes it.
//
// The first damage of the run is told once, to whoever listens (the interface
// shows it to the user).
#include "core/geste_differe.h"

#include <QString>

#include <functional>
#include <optional>

namespace quelso {

class TorvDb;

// The damage found in this run (its reason); any thread. Only the first call
// of the run is told to the listener, on the calling thread.
void signalerDommage(const QString &pourquoi);
std::optional<QString> dommageSignale();
void poserEcouteDeDommage(std::function<void(const QString &pourquoi)> ecoute);
// True once per run after a damage: whoever shows it to the user takes it.
bool prendreLAvisDeDommage();
// For tests: a new run.
void oublierLeDommage();

// "<path without extension>.ecritures-de-secours.jsonl".
QString cheminDesEcrituresDeSecours(const QString &cheminBase);

// On the interface handle, once damage was signalled: writes every pending
// write of `db` not kept yet into the rescue file. Does nothing before any
// damage, or for a handle without a file or out of deferred mode. Failures
// are logged once and never thrown.
void garderPourLeSecours(TorvDb &db);

// At start-up, once the database is open (recovered or not) and before the
// deferred mode: applies the kept writes that the file does not hold yet
// (those its run had already applied are skipped), then deletes the rescue
// file. The number applied.
int rejouerLesEcrituresDeSecours(TorvDb &db);

} // namespace quelso
