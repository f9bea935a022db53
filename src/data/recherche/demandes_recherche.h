#pragma once
// The search screen's requests on the workers: the search again, when the
// search worker gave nothing for the latest query, and the photographs of the
// people found.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/recherche/recherche.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

struct DemandeRechercheDeSecours {
    QString requete;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("recherche.secours"); }
    ResultatDeRecherche executer(EnvironnementDeFond &env) const;
};

// The photograph address of each person, none when they have none.
struct DemandePortraits {
    QStringList noms;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::gesteEtFond;
    QString file() const { return QStringLiteral("recherche.portraits"); }
    QHash<QString, std::optional<QString>> executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
