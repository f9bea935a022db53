#pragma once
// Language rules of the interface texts: which of the two languages is active,
// and ICU formatting of counts, plurals and dates in that language.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

namespace quelso::l10n {

// The languages the program speaks, in the order the toolkit is given them.
inline const QStringList languesSupportees{QStringLiteral("en"), QStringLiteral("fr")};

// The language code of a locale name ("fr_FR.UTF-8", "en-US", "FR" → "fr", "en", "fr"),
// with deprecated codes replaced by their current ones; empty for an empty name.
QString codeDeLangue(const QString &locale);

// The active language: the preference when it is not empty, else the platform's
// preferred locales in order; the first whose language is supported wins, and
// English is used when none is.
QString resoudreLangue(const QString &preference, const QStringList &localesPlateforme);

using ValeurArgument = std::variant<qint64, double, QString, QDateTime>;
struct ArgumentNomme
{
    QString nom;
    ValeurArgument valeur;
};

// Formats an ICU MessageFormat pattern ({n, plural, one {# film} other {# films}},
// {d, date, ::EEEEdMMMM}) in the language. A pattern that ICU refuses is returned
// as it is, so that a faulty table entry never blanks a screen.
QString formaterMessage(const QString &motif, const QString &langue, const QList<ArgumentNomme> &arguments);

// A count written with the language's decimal format (French groups with U+202F).
QString formaterNombre(qint64 nombre, const QString &langue);

// A local date written from an ICU skeleton ("EEEEdMMMM", "Hm"...) in the language.
QString formaterDate(const QDateTime &date, const QString &squelette, const QString &langue);

// The plural category of a count in the language ("one", "other", "many"...).
QString categorieDuPluriel(double nombre, const QString &langue);

} // namespace quelso::l10n
