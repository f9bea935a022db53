/*
 * Computes the history that follows a new query and converts the list to and from its stored JSON
 * text, without touching the storage itself.
 */
#include "features/search/historique_de_recherche.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quelso {

QStringList historiqueAvec(const QStringList &historique, const QString &requete)
{
    const QString bas = requete.toLower();
    QStringList nouveau{requete};
    for (const QString &entree : historique) {
        if (nouveau.size() >= kTailleDeLHistorique)
            break;
        // For "matrix 2", the entries "Mat" and "matrix" go and "alien" stays; a longer entry such
        // as "matrix 2 bis" stays too, since only shorter or equal ones match.
        if (bas.startsWith(entree.toLower())) // the same query, or one it extends
            continue;
        nouveau << entree;
    }
    return nouveau;
}

QStringList historiqueLu(const std::optional<QString> &valeur)
{
    if (!valeur || valeur->isEmpty())
        return {};
    QJsonParseError erreur{};
    const QJsonDocument doc = QJsonDocument::fromJson(valeur->toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QStringList liste;
    for (const QJsonValue &v : doc.array()) {
        if (liste.size() >= kTailleDeLHistorique)
            break;
        if (v.isString())
            liste << v.toString();
    }
    return liste;
}

QString historiqueEcrit(const QStringList &historique)
{
    // An empty list is written as "[]", which historiqueLu reads back as empty.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(historique)).toJson(QJsonDocument::Compact));
}

} // namespace quelso
