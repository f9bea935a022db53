#pragma once
// Catalogue rows for the tests of the works projection and its cross tables:
// films and series written straight into a real catalogue file.
#include "core/sql.h"

#include <QString>

#include <optional>

namespace quelso::test {

// One film or series row; what is left out stays NULL.
struct LigneDOeuvre {
    QString groupKey;
    std::optional<qint64> addedTs;
    std::optional<QString> versionLabel;
    std::optional<QString> catId;
    std::optional<double> rating;
    qint64 sourceId = 1;
    // The clean name; the group key when empty.
    QString cleanName;
};

// A source row with that id.
void ajouterSource(Connexion &connexion, qint64 id);
// Adds a film (stream id "f<id>") or a series (series id "s<id>"); returns its id.
qint64 ajouterFilm(Connexion &connexion, const LigneDOeuvre &ligne);
qint64 ajouterSerie(Connexion &connexion, const LigneDOeuvre &ligne);
// Hides or shows a category of a kind ("live", "vod", "series").
void masquerCategorie(Connexion &connexion, qint64 sourceId, const QString &kind, const QString &catId);
void montrerCategorie(Connexion &connexion, qint64 sourceId, const QString &kind, const QString &catId);
// The value of a `kv` entry.
std::optional<QString> kv(Connexion &connexion, const QString &cle);

} // namespace quelso::test
