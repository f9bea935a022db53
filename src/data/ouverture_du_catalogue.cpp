/*
 * Opens the catalogue or starts its upgrade behind a future, handing TorvDb the same works
 * projection on both routes so that they build the same works.
 */
#include "data/ouverture_du_catalogue.h"

#include "data/projection/projection_oeuvres.h"

namespace quelso {

std::unique_ptr<TorvDb> ouvrirLeCatalogue(const QString &dossier, const Envelopper &envelopper,
                                          TorvDb::Recuperation recuperation)
{
    return TorvDb::open(dossier, envelopper, recuperation, projectionDesOeuvres());
}

QFuture<qint64> migrerLeCatalogueHorsDuFil(const QString &dossier)
{
    return TorvDb::migrerHorsDuFil(dossier, projectionDesOeuvres());
}

} // namespace quelso
