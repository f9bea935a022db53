/*
 * Serves the source cards to views as a flat list and folds each new list into the held one row by
 * row. poser() first drops the cards that are gone, then walks the new order, inserting, moving or
 * updating at each position. valeurDuRole() maps a role to a card's field both for data() and for
 * the comparison in poser(), so what is read and what is announced agree.
 */
#include "features/settings/cartes_des_sources.h"

#include <QSet>

namespace quelso {

namespace {

// The roles poser() compares. A field left out of here would change unseen: if nothing else
// differed, the held card would not be replaced.
constexpr ModeleDesCartesDeSources::Role kRoles[] = {
    ModeleDesCartesDeSources::sourceId, ModeleDesCartesDeSources::nom,     ModeleDesCartesDeSources::monogramme,
    ModeleDesCartesDeSources::badge,    ModeleDesCartesDeSources::importe, ModeleDesCartesDeSources::valeur,
    ModeleDesCartesDeSources::attente,  ModeleDesCartesDeSources::suppression,
};

QVariant valeurDuRole(const CarteDeSource &carte, int role)
{
    switch (role) {
    case ModeleDesCartesDeSources::sourceId: return carte.id;
    case ModeleDesCartesDeSources::nom: return carte.nom;
    case ModeleDesCartesDeSources::monogramme: return carte.monogramme;
    case ModeleDesCartesDeSources::badge: return carte.badge;
    case ModeleDesCartesDeSources::importe: return carte.importe;
    case ModeleDesCartesDeSources::valeur: return carte.valeur;
    case ModeleDesCartesDeSources::attente: return carte.attente;
    case ModeleDesCartesDeSources::suppression: return carte.suppression;
    default: return {};
    }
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
    return valeurDuRole(cartes_.at(index.row()), role);
}

QHash<int, QByteArray> ModeleDesCartesDeSources::roleNames() const
{
    return {{sourceId, "sourceId"}, {nom, "nom"},         {monogramme, "monogramme"}, {badge, "badge"},
            {importe, "importe"},   {valeur, "valeur"},   {attente, "attente"},       {suppression, "suppression"}};
}

// With A, B, C held and C, A, D given: B is removed, C moves from row 1 to row 0, A stays, D is
// inserted at row 2.
void ModeleDesCartesDeSources::poser(const QList<CarteDeSource> &cartes)
{
    QSet<qint64> restantes;
    for (const CarteDeSource &c : cartes)
        restantes.insert(c.id);
    // From the end, so that a removal does not shift the rows still to be checked.
    for (qsizetype i = cartes_.size() - 1; i >= 0; --i) {
        if (restantes.contains(cartes_.at(i).id))
            continue;
        beginRemoveRows({}, int(i), int(i));
        cartes_.removeAt(i);
        endRemoveRows();
    }
    // At each turn rows 0 to i - 1 already match the new list, so the search starts at i and a
    // move can only go upwards.
    for (qsizetype i = 0; i < cartes.size(); ++i) {
        const CarteDeSource &nouvelle = cartes.at(i);
        qsizetype ici = -1;
        for (qsizetype j = i; j < cartes_.size() && ici < 0; ++j)
            if (cartes_.at(j).id == nouvelle.id)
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
        for (const Role r : kRoles)
            if (valeurDuRole(cartes_.at(i), r) != valeurDuRole(nouvelle, r))
                changes << r;
        if (changes.isEmpty())
            continue;
        // Stored before the signal, as views read the new values back through data().
        cartes_[i] = nouvelle;
        emit dataChanged(index(int(i)), index(int(i)), changes);
    }
}

} // namespace quelso
