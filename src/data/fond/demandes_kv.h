#pragma once
// Small key-value requests of the bulk worker: a write that nobody waits for
// (a guide attempt's date, the launch history) and the read that follows an
// import (the stored learned labels).
#include "core/db.h"
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"

#include <QString>

#include <optional>

namespace quelso {

struct DemandeEcrireKv {
    QString cle;
    QString valeur;

    // One queue per key: a newer value of the same key replaces a pending one.
    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("kv.") + cle; }
    bool executer(EnvironnementDeFond &env) const
    {
        env.db.setKv(cle, valeur);
        return true;
    }
};

// After an import: the learned labels as stored ("naming_labels"), or nothing.
struct DemandeSuitesDeLImport {
    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("import.suites"); }
    std::optional<QString> executer(EnvironnementDeFond &env) const
    {
        return env.db.getKv(QStringLiteral("naming_labels"));
    }
};

} // namespace quelso
