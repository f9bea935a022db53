#pragma once
// The settings warm-up: the numbers the settings pages show are asked ahead
// through the gesture memo, so that the pages open with them.
#include "data/demandes/cles_des_demandes.h"
#include "data/etat/conteneur.h"
#include "data/fond/demande_de_fond.h"
#include "data/repo/depot_du_fil.h"

#include <QMap>
#include <QString>

#include <optional>

namespace quelso {

// The live, series and film row counts of every source, by source id.
struct DemandeComptesDesSources {
    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("reglages.comptes"); }
    QMap<qint64, ComptesDeSource> executer(EnvironnementDeFond &env) const;
};

// Sends the totals, the per-source counts and, with an active profile, its
// statistics through the gesture memo; waits for nothing.
void prechaufferLesReglages(Conteneur &lire);

} // namespace quelso
