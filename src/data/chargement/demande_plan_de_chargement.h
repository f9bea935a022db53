#pragma once
// The launch plan, computed on the bulk worker: which sources to import, whose
// guide to refresh, the starting profile, the stored launch history, the
// refresh-at-launch preference and whether any catalogue exists.
#include "data/chargement/plan_de_chargement.h"
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"

#include <QDateTime>

namespace quelso {

class Repo;
class TorvDb;

// A source is imported again after this long.
inline constexpr qint64 kImportDuApresS = 86'400;
// A run-out guide is tried again after this long.
inline constexpr qint64 kGuideReessayeApresS = 21'600;

// Reads the plan for the time `maintenant`. Database failures pass on (the
// request then answers nothing and the launch goes on without a plan).
PlanDeChargement planDeChargement(Repo &repo, TorvDb &db, const QDateTime &maintenant);

struct DemandePlanDeChargement {
    QDateTime maintenant;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("demarrage.plan"); }
    PlanDeChargement executer(EnvironnementDeFond &env) const { return planDeChargement(env.repo, env.db, maintenant); }
};

} // namespace quelso
