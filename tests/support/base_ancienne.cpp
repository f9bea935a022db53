/*
 * Builds a database by running the program's own schema steps, and reads a file's schema and
 * version back through connections of their own.
 */
#include "support/base_ancienne.h"

#include "core/db.h"

#include <QDir>

namespace quelso::test {

QString construireBaseALaVersion(const QString &dossier, int version)
{
    QDir().mkpath(dossier);
    const QString chemin = QDir(dossier).filePath(QStringLiteral("torv.sqlite"));
    auto c = ConnexionSqlite::ouvrir(chemin);
    reglerConnexion(*c);
    c->executer(QStringLiteral("BEGIN;"));
    TorvDb::appliquerPaliers(*c, 0, version);
    c->executer(QStringLiteral("PRAGMA user_version = ") + QString::number(version) + QLatin1Char(';'));
    c->executer(QStringLiteral("COMMIT;"));
    return chemin;
}

QStringList schemaDuFichier(const QString &chemin)
{
    auto c = ConnexionSqlite::ouvrir(chemin, ConnexionSqlite::Mode::Existant);
    QStringList objets;
    // Indexes that SQLite makes by itself have a null sql, which becomes an empty last field.
    for (const auto &l : c->lire(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master;")))
        objets << l[0].texte() + QLatin1Char('|') + l[1].texte() + QLatin1Char('|') + l[2].texte() + QLatin1Char('|')
                      + l[3].texteOuRien().value_or(QString());
    objets.sort();
    return objets;
}

int versionStockee(const QString &chemin)
{
    auto c = ConnexionSqlite::ouvrir(chemin, ConnexionSqlite::Mode::Existant);
    return static_cast<int>(c->valeur(QStringLiteral("PRAGMA user_version;"))->entier());
}

} // namespace quelso::test
