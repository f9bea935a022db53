#pragma once
// What start-up calls of the parts of the program that come after it: the
// state container, the catalogue's maintenance, the GPU warm-up, the fonts.
// The program gives its own (app/programme.cpp); a test gives one that records
// or does nothing, so that start-up never claims work that did not happen.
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

class SuiteDuDemarrage {
public:
    virtual ~SuiteDuDemarrage() = default;

    // Observes every statement of the interface connection (the frame instrument).
    virtual void observerSql(double ms, const QString &libelle, const std::optional<QString> &cle) = 0;
    // Marks the calling thread as the interface thread for the state container.
    virtual void marquerFilDeLInterface() = 0;
    // Exit, before the pending writes are applied: the workers that write the
    // catalogue in long transactions (import, guide) stop and give the write
    // lock back.
    virtual void interrompreLesTravaux() = 0;
    // Recomputes the catalogue's names on a one-shot worker when the naming
    // rules changed; the future fails with the worker's failure.
    virtual QFuture<void> renormaliser(const QString &cheminBase) = 0;
    // Installs the learned provider labels read from the key-value table.
    virtual void chargerEtiquettesMemorisees(Connexion &connexion) = 0;
    // Checks the works projection against the catalogue, rebuilding it when stale.
    virtual void verifierProjection(TorvDb &db) = 0;
    // Whether the device is a television; false on a desktop.
    virtual bool estTelevision() = 0;
    // Starts the off-screen GPU warm-up, which ends early once `arret` answers
    // true; the future gives the number of recipes painted. None: no warm-up.
    virtual std::optional<QFuture<int>> prechaufferLeGpu(std::function<bool()> arret) = 0;
    // Whether a viewer entered a profile in this run (the profile gate sets it).
    virtual bool profilEntre() = 0;
    // Creates the shared state container; the application root is mounted
    // right after, in the same engine.
    virtual void creerConteneur(const ValeursDuConteneur &valeurs, QQmlEngine &moteur) = 0;
    // What the first frame does not need, run once per run: when the first
    // frame is on screen (or its wait ended), or before the crash screen shows.
    virtual void apresLaPremiereImage() = 0;
};

} // namespace quelso
