#pragma once
// Watches the entrance of the tab that holds a catalogue page: when the tab
// has finished sliding in, the page's card budget skips its next grant, so
// that the first frame after the slide is not spent building cards.
//   GuetteurDeGlissement { budget: controleur.etat.budget }
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quelso {

class BrancheOnglet;
class BudgetCartes;

class GuetteurDeGlissement : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::BudgetCartes *budget READ budget WRITE poserBudget NOTIFY budgetChange)
    // How many completed entrances made the budget give way.
    Q_PROPERTY(int entreesVues READ entreesVues NOTIFY entreeVue)

public:
    explicit GuetteurDeGlissement(QQuickItem *parent = nullptr);
    ~GuetteurDeGlissement() override;

    BudgetCartes *budget() const { return budget_; }
    void poserBudget(BudgetCartes *budget);
    int entreesVues() const { return entreesVues_; }

signals:
    void budgetChange();
    // The watched entrance completed and the budget was told to give way.
    void entreeVue();

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &valeur) override;

private:
    void suivre();

    QPointer<BudgetCartes> budget_;
    QPointer<BrancheOnglet> suivie_;
    QMetaObject::Connection lien_;
    int entreesVues_ = 0;
};

} // namespace quelso
