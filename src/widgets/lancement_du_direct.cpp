/*
 * Builds a live channel's play load from its opened source and hands it to a callback; a separate
 * function pushes a load to the player route.
 */
#include "widgets/lancement_du_direct.h"

#include "app/router.h"
#include "data/identifiants_scelles.h"
#include "data/repo/repo.h"

namespace quelso {

void lancerLaChaine(QObject *gardien, const Channel &chaine, const Source &source, const QString &extension,
                    DepartDuDirect depart, std::function<void(const PlayLoad &)> lire)
{
    // The channel and extension are captured by copy, so the continuation stays valid even after
    // this call returns.
    quandLesIdentifiantsSontOuverts(gardien, source, QStringLiteral("la lecture"),
                                    [chaine, extension, depart, lire = std::move(lire)](const Source &ouverte) {
                                        std::optional<PlayLoad> charge =
                                            Repo::chargeDuDirect(chaine, ouverte, extension);
                                        // Ends silently without a load; calling an empty `lire`
                                        // would throw.
                                        if (!charge || !lire)
                                            return;
                                        charge->depart = depart;
                                        lire(*charge);
                                    });
}

void ouvrirLeLecteur(const PlayLoad &charge)
{
    // With no router instance the load is dropped.
    if (TorvRouteur *r = TorvRouteur::instance())
        r->push(QStringLiteral("/player"), QVariant::fromValue(charge));
}

} // namespace quelso
