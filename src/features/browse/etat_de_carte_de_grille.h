#pragma once
// What a poster card of the grid and of the rails keeps besides its item: the
// poster caught up from a poster wave, shown instead of the item's own; the
// one merged wave held while the card's tab is hidden, replayed once when the
// tab shows again. Placed inside the card, whose tab it finds by its parents.
#include "data/etat/entrees.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class Conteneur;
class VisibiliteDOnglet;

class EtatDeCarteDeGrille : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString itemType READ itemType WRITE poserItemType NOTIFY itemChange)
    Q_PROPERTY(QString groupKey READ groupKey WRITE poserGroupKey NOTIFY itemChange)
    // The item's own poster.
    Q_PROPERTY(QString affiche READ affiche WRITE poserAffiche NOTIFY afficheChange)
    // The caught-up poster when there is one, else the item's.
    Q_PROPERTY(QString afficheMontree READ afficheMontree NOTIFY afficheChange)
    Q_PROPERTY(bool vagueRetenue READ vagueRetenue NOTIFY retenueChange)

public:
    explicit EtatDeCarteDeGrille(QQuickItem *parent = nullptr);
    ~EtatDeCarteDeGrille() override;

    QString itemType() const { return itemType_; }
    void poserItemType(const QString &type);
    QString groupKey() const { return groupKey_; }
    void poserGroupKey(const QString &cle);
    QString affiche() const { return affiche_; }
    void poserAffiche(const QString &affiche);
    QString afficheMontree() const { return rattrapee_.value_or(affiche_); }
    bool vagueRetenue() const { return retenue_.has_value(); }

    // A poster wave reaches the card.
    void surVague(const VagueAffiches &vague);
    // The watched tab shows again: the held wave is replayed.
    void auRetour();

    // A poster address of the metadata image service (never asked again).
    static bool estAfficheDeMetadonnees(const QString &adresse);

signals:
    void itemChange();
    void afficheChange();
    void retenueChange();

protected:
    void componentComplete() override;

private:
    void oublierLaVisibilite();

    Conteneur *conteneur_ = nullptr;
    quint64 ecoute_ = 0;
    QString itemType_, groupKey_, affiche_;
    std::optional<QString> rattrapee_;
    std::optional<VagueAffiches> retenue_;
    QPointer<VisibiliteDOnglet> visibilite_;
    QMetaObject::Connection lien_;
};

} // namespace quelso
