#include "data/projection/projection_interne.h"

#include <QCryptographicHash>

namespace quelso::projection_interne {

std::optional<QString> lireKv(Connexion &connexion, const QString &cle)
{
    const auto valeur = connexion.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
    if (!valeur)
        return std::nullopt;
    return valeur->texte();
}

void poserKv(Connexion &connexion, const QString &cle, const QString &valeur)
{
    connexion.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?);"), {cle, valeur});
}

std::optional<qint64> entierDe(const QString &texte)
{
    bool ok = false;
    const qint64 n = texte.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString sha1Hex(const QString &texte)
{
    return QString::fromLatin1(QCryptographicHash::hash(texte.toUtf8(), QCryptographicHash::Sha1).toHex());
}

const QString &exigerNomSql(const QString &nom)
{
    bool debut = true;
    bool valide = !nom.isEmpty();
    for (const QChar c : nom) {
        if (c == QLatin1Char('.') && !debut) {
            debut = true;
            continue;
        }
        const bool lettre = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        const bool chiffre = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!(lettre || (chiffre && !debut))) {
            valide = false;
            break;
        }
        debut = false;
    }
    if (!valide || debut)
        throw ErreurEtat(QStringLiteral("nom SQL refuse : \"") + nom + QLatin1Char('"'));
    return nom;
}

} // namespace quelso::projection_interne
