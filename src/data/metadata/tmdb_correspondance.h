#pragma once
// Matching a catalogue title to one TMDB search result: the scores and the
// choice. Pure functions; a title or date present with another JSON type than
// text throws `ErreurReponseTmdb`.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelso::correspondanceTmdb {

// The lowest total score that makes a match.
constexpr int kSeuil = 60;
// Folded titles are compared on their first code units only.
constexpr qsizetype kLongueurComparee = 256;

// Levenshtein distance over UTF-16 code units.
int distance(QStringView a, QStringView b);
// 0 to 100: how well the better of the two titles matches the folded query
// (both compared on their first `kLongueurComparee` code units).
int scoreTitre(const QString &requetePliee, const std::optional<QString> &titre,
               const std::optional<QString> &titreOriginal);
// 25, 12, 0, -10 or -30 by the distance between the result's year and `annee`.
int scoreAnnee(std::optional<qint64> annee, const QJsonObject &resultat, bool film);
// The chosen result, or none when no result scores at least `kSeuil`.
std::optional<QJsonObject> pickBest(const QJsonArray &resultats, const QString &cleanName, bool film,
                                    std::optional<qint64> annee);
// The shorter query of the third search: the title cut before a colon, hyphen
// or en dash followed by a blank, when that separator starts at position 3 or
// later; none otherwise.
std::optional<QString> requeteCourte(const QString &cleanName);

} // namespace quelso::correspondanceTmdb
