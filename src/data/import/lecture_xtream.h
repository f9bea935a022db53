#pragma once
// How an Xtream import reads the columns of a catalogue row from a panel
// entry, each by its reading in the column table
// (core/colonnes_du_catalogue.h): the panel values' text and integer rules,
// the rating out of five, the title's parts by the naming rules.
#include "core/colonnes_du_catalogue.h"
#include "core/valeur_sql.h"
#include "data/import/liste_json.h"
#include "data/naming.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

// The value of column `colonne` of a panel entry whose title ("name", text
// rule) is `nom` and cleans into `titre`.
ValeurSql lireXtream(const ColonneDuCatalogue &colonne, const EntreeDuPanel &entree, const QString &nom,
                     const NormalizedTitle &titre);

// `rating_5based`, else `rating` / 2, else nothing (a value that is not a
// finite number counts as none).
std::optional<double> rating5(const EntreeDuPanel &entree);

// The members of a panel entry that reading `table`'s columns needs, its
// identifier first: only those are kept of each entry of the lists.
QStringList membresLus(const TableDuCatalogue &table);

} // namespace quelso
