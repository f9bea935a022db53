#include "features/settings/cartes_des_sources.h"

#include <QSet>

namespace quelso {

namespace {

// The key of each role in a card.
struct CleDeRole {
    int role;
    const char *cle;
    const char *nom;
};

constexpr CleDeRole kRoles[] = {
    {ModeleDesCartesDeSources::sourceId, "id", "sourceId"},
    {ModeleDesCartesDeSources::nom, "nom", "nom"},
    {ModeleDesCartesDeSources::monogramme, "monogramme", "monogramme"},
    {ModeleDesCartesDeSources::badge, "badge", "badge"},
    {ModeleDesCartesDeSources::importe, "importe", "importe"},
    {ModeleDesCartesDeSources::valeur, "valeur", "valeur"},
    {ModeleDesCartesDeSources::attente, "attente", "attente"},
    {ModeleDesCartesDeSources::suppression, "suppression", "suppression"},
};

qint64 cleDeCarte(const QVariantMap &carte)
{
    return carte.value(QStringLiteral("id")).toLongLong();
}

} // namespace

int ModeleDesCartesDeSources::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(cartes_.size());
}

QVariant ModeleDesCartesDeSources::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= cartes_.size())
        return {};
    for (const CleDeRole &r : kRoles)
        if (r.role == role)
            return cartes_.at(index.row()).value(QLatin1String(r.cle));
    return {};
}

QHash<int, QByteArray> ModeleDesCartesDeSources::roleNames() const
{
    QHash<int, QByteArray> noms;
    for (const CleDeRole &r : kRoles)
        noms.insert(r.role, r.nom);
    return noms;
}

void ModeleDesCartesDeSources::poser(const QVariantList &cartes)
{
    QSet<qint64> restantes;
    for (const QVariant &v : cartes)
        restantes.insert(cleDeCarte(v.toMap()));
    for (qsizetype i = cartes_.size() - 1; i >= 0; --i) {
        if (restantes.contains(cleDeCarte(cartes_.at(i))))
            continue;
        beginRemoveRows({}, int(i), int(i));
        cartes_.removeAt(i);
        endRemoveRows();
    }
    for (qsizetype i = 0; i < cartes.size(); ++i) {
        const QVariantMap nouvelle = cartes.at(i).toMap();
        const qint64 cle = cleDeCarte(nouvelle);
        qsizetype ici = -1;
        for (qsizetype j = i; j < cartes_.size() && ici < 0; ++j)
            if (cleDeCarte(cartes_.at(j)) == cle)
                ici = j;
        if (ici < 0) {
            beginInsertRows({}, int(i), int(i));
            cartes_.insert(i, nouvelle);
            endInsertRows();
            continue;
        }
        if (ici != i) {
            beginMoveRows({}, int(ici), int(ici), {}, int(i));
            cartes_.move(ici, i);
            endMoveRows();
        }
        QList<int> changes;
        for (const CleDeRole &r : kRoles)
            if (cartes_.at(i).value(QLatin1String(r.cle)) != nouvelle.value(QLatin1String(r.cle)))
                changes << r.role;
        if (changes.isEmpty())
            continue;
        cartes_[i] = nouvelle;
        emit dataChanged(index(int(i)), index(int(i)), changes);
    }
}

} // namespace quelso
