/*
 * Turns SQL column values, JSON numbers and parameter counts into the forms that queries and their
 * callers need. The column readers fetch a value by name and check its storage class, giving
 * nothing when it does not fit rather than converting it; an integer read as a real is the
 * exception. No function keeps state, so they can be called in any order.
 */
#include "data/repo/repo_outils.h"

#include <QLocale>
#include <QVariant>

#include <cmath>

namespace quelso::repo_outils {

QString placeholders(qsizetype n)
{
    QString texte;
    texte.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        texte += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return texte;
}

QString echappePourLike(QString texte)
{
    // The backslash must be doubled first; done later, it would also double those added before %
    // and _. The text 5%_ becomes 5\%\_.
    texte.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return texte;
}

std::optional<qint64> entierDe(const LigneSql &ligne, const QString &colonne)
{
    const ValeurSql v = ligne.valeur(QStringView(colonne));
    if (v.type() == ValeurSql::Type::Entier)
        return v.entier();
    return std::nullopt;
}

std::optional<QString> texteDe(const LigneSql &ligne, const QString &colonne)
{
    const ValeurSql v = ligne.valeur(QStringView(colonne));
    if (v.type() == ValeurSql::Type::Texte)
        return v.texte();
    return std::nullopt;
}

std::optional<double> reelDe(const LigneSql &ligne, const QString &colonne)
{
    const ValeurSql v = ligne.valeur(QStringView(colonne));
    if (v.type() == ValeurSql::Type::Reel)
        return v.reel();
    if (v.type() == ValeurSql::Type::Entier)
        return static_cast<double>(v.entier());
    return std::nullopt;
}

QString texteParDefaut(const ValeurSql &valeur)
{
    switch (valeur.type()) {
    case ValeurSql::Type::Nul:
        return QStringLiteral("null");
    case ValeurSql::Type::Entier:
        return QString::number(valeur.entier());
    case ValeurSql::Type::Reel: {
        const double v = valeur.reel();
        QString texte = QString::number(v, 'g', QLocale::FloatingPointShortest);
        // The shortest form of 12.0 is "12", which would read like an integer, so ".0" is added. A
        // form with an exponent, such as "1e+30", and non-finite values stay as they are.
        if (std::isfinite(v) && !texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')))
            texte += QStringLiteral(".0");
        return texte;
    }
    case ValeurSql::Type::Texte:
        return valeur.texte();
    case ValeurSql::Type::Blob:
        return QString::fromUtf8(valeur.blob());
    }
    return {};
}

std::optional<qint64> entierJson(const QJsonValue &valeur)
{
    // Qt keeps a number read without fraction or exponent as an integer, and
    // any other as a real: the type written is the type read back.
    if (valeur.isDouble() && valeur.toVariant().typeId() == QMetaType::LongLong)
        return valeur.toInteger();
    return std::nullopt;
}

} // namespace quelso::repo_outils
