/*
 * Chooses the interface language and formats messages, counts, dates and plural categories through
 * ICU. Text crosses between Qt and ICU by two small converters, since both hold UTF-16. Message
 * and number formats are kept per thread and language, while date formats and plural rules are
 * built at each call. Every ICU failure that is checked ends in a usable text, such as the raw
 * pattern or plain digits, and not in an exception.
 */
#include "core/l10n.h"

#include "core/journal.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <string>
#include <unordered_map>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

namespace quelso::l10n {
namespace {

icu::UnicodeString versIcu(const QString &texte)
{
    // The length counts UTF-16 units, not characters, and the constructor copies them, so the
    // result does not depend on `texte`.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(texte.utf16()), int32_t(texte.size()));
}

QString depuisIcu(const icu::UnicodeString &texte)
{
    return QString(reinterpret_cast<const QChar *>(texte.getBuffer()), texte.length());
}

icu::Locale localeIcu(const QString &langue)
{
    return icu::Locale(langue.toLatin1().constData());
}

// Compiled patterns are kept per thread: ICU formatters are not thread-safe to
// share, and the interface thread formats the same few messages over and over.
icu::MessageFormat *formatCompile(const QString &motif, const QString &langue)
{
    thread_local QHash<QString, std::shared_ptr<icu::MessageFormat>> memoire;
    // The separator keeps language and pattern apart, so that two different pairs cannot run
    // together into one key.
    const QString cle = langue + QChar(u'\x1f') + motif;
    if (auto trouve = memoire.constFind(cle); trouve != memoire.constEnd())
        return trouve->get();
    UErrorCode erreur = U_ZERO_ERROR;
    auto format = std::make_shared<icu::MessageFormat>(versIcu(motif), localeIcu(langue), erreur);
    if (U_FAILURE(erreur)) {
        torvJournal(QStringLiteral("l10n: motif refuse par ICU (%1) : %2")
                        .arg(QString::fromLatin1(u_errorName(erreur)), motif));
        // The null result is stored too: a refused pattern is logged once and not at every
        // display, until the cache is emptied.
        format.reset();
    }
    // Emptied whole once it holds 513 entries, before the insertion, so the new format survives.
    // Pointers returned by earlier calls on this thread end here; a caller must use its pointer
    // before asking for another.
    if (memoire.size() > 512)
        memoire.clear();
    memoire.insert(cle, format);
    return format.get();
}

UDate versUDate(const QDateTime &date)
{
    // Both sides count milliseconds from the epoch in UTC, so the time zone of `date` is not
    // carried over.
    return UDate(date.toMSecsSinceEpoch());
}

} // namespace

QString codeDeLangue(const QString &locale)
{
    QString code = locale.trimmed();
    // Cuts at the first separator of any kind: "iw_IL.UTF-8" becomes "iw", which the table below
    // turns into "he".
    const qsizetype coupure = code.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    if (coupure >= 0)
        code.truncate(coupure);
    // Lower case must come before the lookup, as the table's keys are in lower case.
    code = code.toLower();
    // The deprecated language subtags that locale names may still carry.
    static const QHash<QString, QString> remplacements{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")}};
    return remplacements.value(code, code);
}

QString resoudreLangue(const QString &preference, const QStringList &localesPlateforme)
{
    // A preference replaces the platform's list and is not merely put ahead of it: "de" gives
    // English even on a platform set to French.
    const QStringList candidates = preference.isEmpty() ? localesPlateforme : QStringList{preference};
    for (const QString &candidate : candidates) {
        const QString code = codeDeLangue(candidate);
        if (languesSupportees.contains(code))
            return code;
    }
    // The fallback is English because it stands first in languesSupportees; reordering that list
    // would change it.
    return languesSupportees.first();
}

QString formaterMessage(const QString &motif, const QString &langue, const QList<ArgumentNomme> &arguments)
{
    icu::MessageFormat *format = formatCompile(motif, langue);
    if (!format)
        return motif;
    // Two parallel arrays: the name at an index belongs to the value at the same index, and ICU
    // receives one count for both.
    std::vector<icu::UnicodeString> noms;
    std::vector<icu::Formattable> valeurs;
    noms.reserve(size_t(arguments.size()));
    valeurs.reserve(size_t(arguments.size()));
    for (const ArgumentNomme &argument : arguments) {
        noms.push_back(versIcu(argument.nom));
        std::visit(
            [&valeurs](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                // Each kind of value picks its own ICU constructor. The last branch takes the
                // dates: a UDate is a plain double, and kIsDate is what makes ICU treat it as a
                // date.
                if constexpr (std::is_same_v<T, qint64>)
                    valeurs.emplace_back(int64_t(v));
                else if constexpr (std::is_same_v<T, double>)
                    valeurs.emplace_back(v);
                else if constexpr (std::is_same_v<T, QString>)
                    valeurs.emplace_back(versIcu(v));
                else
                    valeurs.emplace_back(versUDate(v), icu::Formattable::kIsDate);
            },
            argument.valeur);
    }
    icu::UnicodeString resultat;
    UErrorCode erreur = U_ZERO_ERROR;
    format->format(noms.data(), valeurs.data(), int32_t(valeurs.size()), resultat, erreur);
    if (U_FAILURE(erreur))
        return motif;
    return depuisIcu(resultat);
}

QString formaterNombre(qint64 nombre, const QString &langue)
{
    // One format per language and thread, made at its first use: screens
    // format every count of their lists and grids through it.
    thread_local std::unordered_map<std::u16string, std::unique_ptr<icu::NumberFormat>> formats;
    const std::u16string cle(reinterpret_cast<const char16_t *>(langue.utf16()), size_t(langue.size()));
    auto it = formats.find(cle);
    if (it == formats.end()) {
        UErrorCode erreur = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeIcu(langue), erreur));
        // A failed creation is stored as null, so it is not tried again on this thread, and the
        // count is then written in plain digits.
        if (U_FAILURE(erreur))
            format.reset();
        it = formats.emplace(cle, std::move(format)).first;
    }
    if (!it->second)
        return QString::number(nombre);
    icu::UnicodeString resultat;
    it->second->format(int64_t(nombre), resultat);
    return depuisIcu(resultat);
}

QString formaterDate(const QDateTime &date, const QString &squelette, const QString &langue)
{
    UErrorCode erreur = U_ZERO_ERROR;
    const icu::Locale locale = localeIcu(langue);
    std::unique_ptr<icu::DateTimePatternGenerator> generateur(
        icu::DateTimePatternGenerator::createInstance(locale, erreur));
    if (U_FAILURE(erreur))
        return date.toString(Qt::ISODate);
    // The skeleton only names the wanted fields; the generator gives their order and punctuation
    // in the language.
    const icu::UnicodeString motif = generateur->getBestPattern(versIcu(squelette), erreur);
    icu::SimpleDateFormat format(motif, locale, erreur);
    // One check serves both calls above, because ICU functions do nothing once the code they
    // receive holds a failure.
    if (U_FAILURE(erreur))
        return date.toString(Qt::ISODate);
    icu::UnicodeString resultat;
    // Written in ICU's default time zone, whatever zone `date` carries.
    format.format(versUDate(date), resultat);
    return depuisIcu(resultat);
}

// The category depends on the language: 0 is "one" in French and "other" in English.
QString categorieDuPluriel(double nombre, const QString &langue)
{
    UErrorCode erreur = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> regles(icu::PluralRules::forLocale(localeIcu(langue), erreur));
    // "other" is the category that every language has.
    if (U_FAILURE(erreur))
        return QStringLiteral("other");
    return depuisIcu(regles->select(nombre));
}

} // namespace quelso::l10n
