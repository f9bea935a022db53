#pragma once
// Small readers and writers of SQL text and values that the repository's
// files share: placeholder lists, lenient column readers and the default text
// form of a value.
#include "core/sql.h"

#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace quelso::repo_outils {

// The favourite types of a whole film group and of a whole series group.
inline const QString kTypeGroupeFilm = QStringLiteral("vod_group");
inline const QString kTypeGroupeSerie = QStringLiteral("series_group");
// The key-value entry of the watch rows another device's sync brought.
inline const QString kLignesReprisesAilleurs = QStringLiteral("sync_from_other_device");

// Rows read as records of the type (`T::fromRow`), in order.
template <class T>
std::vector<T> depuisLignes(const std::vector<LigneSql> &lignes)
{
    std::vector<T> items;
    items.reserve(lignes.size());
    for (const LigneSql &l : lignes)
        items.push_back(T::fromRow(l));
    return items;
}

// "?,?,...,?" with n marks.
QString placeholders(qsizetype n);

// The text with LIKE's wildcards and the escape character itself escaped by
// a backslash, for a pattern read with ESCAPE '\\': a typed % or _ matches
// itself.
QString echappePourLike(QString texte);

// The column's integer, text or real (an integer counts as a real); absent for
// NULL, for a column the result lacks and for another storage class.
std::optional<qint64> entierDe(const LigneSql &ligne, const QString &colonne);
std::optional<QString> texteDe(const LigneSql &ligne, const QString &colonne);
std::optional<double> reelDe(const LigneSql &ligne, const QString &colonne);

// A value as the fingerprint, stamps and signatures write it: "null",
// integers without decimals, reals always with a fraction ("12.0"), texts as
// they are.
QString texteParDefaut(const ValeurSql &valeur);

// The integer of a JSON number written without a fraction; absent for any
// other value (a durable memo of the wrong type is then read as missing).
std::optional<qint64> entierJson(const QJsonValue &valeur);

} // namespace quelso::repo_outils
