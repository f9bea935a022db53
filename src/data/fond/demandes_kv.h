#pragma once
// Small key-value requests of the bulk worker: a write that nobody waits for
// (a guide attempt's date, the launch history) and the read that follows an
// import (the stored learned labels).
#include "core/db.h"
#include "core/erreur.h"
#include "core/journal.h"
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

// After an import: applies the synchronised category-hiding preferences to
// the new catalogue (a failure is logged and skipped), then answers the
// learned labels as stored in the file ("naming_labels"), or nothing.
struct DemandeSuitesDeLImport {
    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("import.suites"); }
    std::optional<QString> executer(EnvironnementDeFond &env) const
    {
        try {
            env.repo.projeterCategoriesMasquees();
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("reglages: projection des categories reportee (") + texteDeLErreur(e)
                        + QLatin1Char(')'));
        }
        // Read on the file itself: neither pending writes nor the mirror.
        const std::vector<LigneSql> lignes = env.db.connexion().lire(
            QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {ValeurSql(QStringLiteral("naming_labels"))});
        if (lignes.empty())
            return std::nullopt;
        return lignes.front()[0].texteOuRien();
    }
};

} // namespace quelso
