#pragma once
// The search history kept in the key-value table under "search_history": a
// JSON array of the queries searched, newest first, at most 10, each trimmed
// with its letter case kept and distinct from the others ignoring case.
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

inline constexpr qsizetype kTailleDeLHistorique = 10;
inline const QString kCleDeLHistorique = QStringLiteral("search_history");

// The history once `requete` was searched: it comes first; entries equal to it
// ignoring case, and entries that are a prefix of it (ignoring case), go.
QStringList historiqueAvec(const QStringList &historique, const QString &requete);

// The history a stored value gives: its first 10 texts when it is a JSON
// array (other items skipped); empty for nothing, an empty text, another JSON
// value or text that is not JSON.
QStringList historiqueLu(const std::optional<QString> &valeur);
QString historiqueEcrit(const QStringList &historique);

} // namespace quelso
