#pragma once
// Catalogue files as earlier versions of the program left them: the schema
// ladder run up to a given step into a real file, for upgrade tests.
#include <QString>
#include <QStringList>

namespace quelso::test {

// Builds "<dossier>/torv.sqlite" at schema version `version` (0 leaves an
// empty file) and returns its path.
QString construireBaseALaVersion(const QString &dossier, int version);

// Every object of the file's schema as "type|name|table|sql", sorted.
QStringList schemaDuFichier(const QString &chemin);

// The file's stored schema version.
int versionStockee(const QString &chemin);

} // namespace quelso::test
