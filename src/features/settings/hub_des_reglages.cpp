/*
 * Gives QML one shared object for the settings hub, which keeps no state of its own: the scroll
 * offset lives in the current container and the address comes from the sync service. Each call
 * looks the container up again, so without one the reads give 0 or an empty text and the writes do
 * nothing.
 */
#include "features/settings/hub_des_reglages.h"

#include "app/conteneur_de_l_application.h"
#include "platform/instrument.h"
#include "data/etat/entrees.h"
#include "data/etat/reglages_prechauffes.h"
#include "data/synchro/sync_service.h"

#include <QJSEngine>

namespace quelso {

const Changeable<double> positionHubReglagesProvider{"positionHubReglagesProvider", 0.0};

HubDesReglages::HubDesReglages(QObject *parent) : QObject(parent)
{
}

HubDesReglages *HubDesReglages::instance()
{
    // Built on first use and not deleted here, so the pointer stays valid for C++ and QML alike.
    static HubDesReglages *hub = new HubDesReglages;
    return hub;
}

HubDesReglages *HubDesReglages::create(QQmlEngine *, QJSEngine *)
{
    auto *hub = instance();
    // Without this the QML engine could take ownership and delete an object that `instance()`
    // still hands out.
    QJSEngine::setObjectOwnership(hub, QJSEngine::CppOwnership);
    return hub;
}

double HubDesReglages::position() const
{
    Conteneur *k = conteneurCourant();
    return k ? k->lire(positionHubReglagesProvider) : 0.0;
}

void HubDesReglages::retenir(double offset)
{
    if (Conteneur *k = conteneurCourant())
        k->poser(positionHubReglagesProvider, offset);
}

void HubDesReglages::construit()
{
    instrumentImages().construit(QStringLiteral("Reglages"));
}

void HubDesReglages::prechauffer()
{
    if (Conteneur *k = conteneurCourant())
        prechaufferLesReglages(*k);
}

QString HubDesReglages::email() const
{
    Conteneur *k = conteneurCourant();
    if (!k)
        return {};
    try {
        if (auto *sync = dynamic_cast<SyncService *>(&k->lire(syncProvider)))
            return sync->email().value_or(QString());
    } catch (const std::exception &) {
        // No sync service in this run: no account.
    }
    return {};
}

} // namespace quelso
