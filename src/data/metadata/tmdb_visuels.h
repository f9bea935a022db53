#pragma once
// Choosing one poster and one backdrop among the images TMDB offers for a
// title. Pure functions over the entries of TMDB's "posters" and "backdrops"
// lists; entries that are not objects or have no usable "file_path" are
// ignored.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quelso::visuelsTmdb {

// The chosen poster path, or `secours` when no entry is usable. `langue` is
// the work's original language (ISO 639-1), whose posters come first.
std::optional<QString> choisirAffiche(const QJsonArray &entrees, const std::optional<QString> &secours,
                                      const std::optional<QString> &langue);
// The chosen backdrop path, or `secours`; backdrops without text come first.
std::optional<QString> choisirFond(const QJsonArray &entrees, const std::optional<QString> &secours);

// Whether the entry has the size and proportions of a poster (at least 500
// wide, 0.55 to 0.8) or of a backdrop (at least 1280 wide, 1.6 to 2.0).
bool gabaritOk(const QJsonObject &entree, bool affiche);
// "aspect_ratio" when above 0, else width / height when the height is at
// least 1, else 0.
double proportions(const QJsonObject &entree, qint64 largeur, qint64 hauteur);
double scoreVisuel(const QJsonObject &entree, const std::optional<QString> &langue, bool affiche);

// The visuals version of a record from its `extra_json` text: "vis" as an
// integer, 0 when absent or unreadable.
int versionVisuels(const std::optional<QString> &extraJson);

} // namespace quelso::visuelsTmdb
