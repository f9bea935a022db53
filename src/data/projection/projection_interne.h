#pragma once
// Small tools shared by the works projection, its cross tables and the
// catalogue memory. Not for use outside data/projection.
#include "core/sql.h"

#include <QString>

#include <optional>

namespace quelso::projection_interne {

// The value of a `kv` entry on this connection; absent without a row.
std::optional<QString> lireKv(Connexion &connexion, const QString &cle);
// INSERT OR REPLACE of one `kv` entry.
void poserKv(Connexion &connexion, const QString &cle, const QString &valeur);

// A decimal integer text; absent for anything else.
std::optional<qint64> entierDe(const QString &texte);

// SHA-1 of the UTF-8 bytes, lower-case hexadecimal.
QString sha1Hex(const QString &texte);

// Names pasted into SQL text (aliases, tables, optionally "schema.table") must
// be plain identifiers: a stray quote or blank would change the statement.
// Throws ErreurEtat otherwise.
const QString &exigerNomSql(const QString &nom);

} // namespace quelso::projection_interne
