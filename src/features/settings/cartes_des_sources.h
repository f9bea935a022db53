#pragma once
// The sources page's cards, kept by source: a new list of cards changes in
// place the cards whose source is still listed, announcing only the texts
// that differ, so that a card and its buttons live as long as their source
// (counts that come off-thread never make a card anew under a click).
// Interface thread only.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// One source's card: its name and monogram, its kind's badge, when it was last
// imported and what it holds, the step a running import or deletion is at
// ("" when none), and whether it is being deleted.
struct CarteDeSource
{
    qint64 id = 0;
    QString nom;
    QString monogramme;
    QString badge;
    QString importe;
    QString valeur;
    QString attente;
    bool suppression = false;
    bool operator==(const CarteDeSource &) const = default;
};

class ModeleDesCartesDeSources : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sources page")

public:
    // One role per field of a card; its id is read as "sourceId" (QML keeps
    // "id" for itself).
    enum Role { sourceId = Qt::UserRole + 1, nom, monogramme, badge, importe, valeur, attente, suppression };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The new cards, in their order, each keyed by its id: cards gone are
    // removed, new ones inserted, kept ones moved to their place and changed
    // only in the roles whose value differs.
    void poser(const QList<CarteDeSource> &cartes);

private:
    QList<CarteDeSource> cartes_;
};

} // namespace quelso
