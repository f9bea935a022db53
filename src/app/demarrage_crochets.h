#pragma once
// What start-up calls of the parts of the program that come after it: each is
// a slot that the part fills from main() when it exists. A slot left empty
// does nothing and logs nothing, so start-up never claims work that did not
// happen.
#include "core/connexion_instrumentee.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QQmlEngine;

namespace quelso {

class Connexion;
class TorvDb;

// The three values the shared state container is created with.
struct ValeursDuConteneur {
    QString dossierBase;       // the application folder, which holds "torv.sqlite"
    QString dossierTemporaire;
    TorvDb *db = nullptr;      // the open interface handle; lives for the whole run
};

struct CrochetsDeDemarrage {
    // Observes every statement of the interface connection (the frame instrument).
    ConnexionInstrumentee::Observateur observateurSql;
    // Marks the calling thread as the interface thread for the repository.
    std::function<void()> marquerFilDeLInterface;
    // Going to the background: hand the pending deferred writes to a worker.
    std::function<void(TorvDb &)> confierLaPose;
    // Exit: apply the pending deferred writes on the interface connection,
    // waiting at most the given milliseconds for the write lock.
    std::function<void(TorvDb &, int attenteMs)> poserLesGestesEnAttendant;
    // Exit, before those writes: the workers that write the catalogue in long
    // transactions (import, guide) stop and give the write lock back.
    std::function<void()> interrompreLesTravaux;
    // Recomputes the catalogue's names on a one-shot worker when the naming
    // rules changed; the future fails with the worker's failure.
    std::function<QFuture<void>(const QString &cheminBase)> renormaliser;
    // Installs the learned provider labels read from the key-value table.
    std::function<void(Connexion &)> chargerEtiquettesMemorisees;
    // Checks the works projection against the catalogue, rebuilding it when stale.
    std::function<void(TorvDb &)> verifierProjection;
    // Whether the device is a television; false on a desktop.
    std::function<bool()> estTelevision;
    // Starts the off-screen GPU warm-up, which ends early once the stop test
    // answers true; the future gives the number of recipes painted.
    std::function<QFuture<int>(std::function<bool()> arret)> prechauffageGpu;
    // Whether a viewer entered a profile in this run (the profile gate sets it).
    std::function<bool()> profilEntre;
    // Creates the shared state container; the application root is mounted
    // right after, in the same engine.
    std::function<void(const ValeursDuConteneur &, QQmlEngine &)> creerConteneur;
    // What the first frame does not need, run once per run: when the first
    // frame is on screen (or its wait ended), or before the crash screen shows.
    std::function<void()> apresLaPremiereImage;
};

// The slots in force (all empty until a part fills them).
CrochetsDeDemarrage &crochetsDeDemarrage();

} // namespace quelso
