#pragma once
// The catalogue file as the program opens it: prepared and upgraded like
// TorvDb::open does, the upgrade's two projection steps building the works
// projection itself (data/projection/projection_oeuvres.h) rather than the
// core's empty stand-in.
#include "core/db.h"

#include <QFuture>
#include <QString>

#include <memory>

namespace quelso {

// TorvDb::open with the works projection.
std::unique_ptr<TorvDb> ouvrirLeCatalogue(const QString &dossier, const Envelopper &envelopper = {},
                                          TorvDb::Recuperation recuperation = TorvDb::Recuperation::interdite);

// TorvDb::migrerHorsDuFil with the works projection.
QFuture<qint64> migrerLeCatalogueHorsDuFil(const QString &dossier);

} // namespace quelso
