#pragma once
// The settings warm-up: the numbers the settings pages show are asked ahead
// through the gesture memo, so that the pages open with them.
#include "data/demandes/cles_des_demandes.h"
#include "data/etat/conteneur.h"
#include "data/fond/demande_de_fond.h"
#include "data/repo/depot_du_fil.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace quelso {

class MemoireDeGeste;

// The live, series and film row counts of every source, by source id.
struct DemandeComptesDesSources {
    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("reglages.comptes"); }
    QMap<qint64, ComptesDeSource> executer(EnvironnementDeFond &env) const;
};

// The totals and statistics requests belong to the settings pages, not built
// yet: they fill these hooks, which send their request through the memo under
// the key given. Empty hooks send nothing.
struct RequetesDesReglages {
    std::function<void(MemoireDeGeste &, const QString &cle)> totaux;
    std::function<void(MemoireDeGeste &, const QString &cle, qint64 profil)> statistiques;
};
extern const Fournisseur<RequetesDesReglages> requetesDesReglagesProvider;

// Sends the totals, the per-source counts and, with an active profile, its
// statistics through the gesture memo; waits for nothing.
void prechaufferLesReglages(Conteneur &lire);

} // namespace quelso
