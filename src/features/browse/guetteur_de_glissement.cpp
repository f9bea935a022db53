/*
 * Climbs the parents to the nearest BrancheOnglet and listens for the end of its entrance, upon
 * which the budget, if one is set, is told to give way. The search runs at completion and again
 * when the item's parent changes.
 */
#include "features/browse/guetteur_de_glissement.h"

#include "app/onglets_montes.h"
#include "features/browse/budget_cartes.h"

namespace quelso {

GuetteurDeGlissement::GuetteurDeGlissement(QQuickItem *parent) : QQuickItem(parent) {}

GuetteurDeGlissement::~GuetteurDeGlissement()
{
    if (lien_)
        disconnect(lien_);
}

void GuetteurDeGlissement::poserBudget(BudgetCartes *budget)
{
    if (budget_ == budget)
        return;
    budget_ = budget;
    emit budgetChange();
}

void GuetteurDeGlissement::componentComplete()
{
    QQuickItem::componentComplete();
    suivre();
}

void GuetteurDeGlissement::itemChange(ItemChange changement, const ItemChangeData &valeur)
{
    QQuickItem::itemChange(changement, valeur);
    if (changement == ItemParentHasChanged && isComponentComplete())
        suivre();
}

void GuetteurDeGlissement::suivre()
{
    BrancheOnglet *branche = nullptr;
    for (QQuickItem *i = parentItem(); i && !branche; i = i->parentItem())
        branche = qobject_cast<BrancheOnglet *>(i);
    // Moving within the same branch keeps the one connection.
    if (branche == suivie_)
        return;
    if (lien_)
        disconnect(lien_);
    lien_ = {};
    suivie_ = branche;
    if (!branche)
        return;
    lien_ = connect(branche, &BrancheOnglet::entreeFinie, this, [this] {
        // The budget is read when the entrance ends, so it may be set or replaced after the
        // connection; without one the entrance is not counted.
        if (!budget_)
            return;
        budget_->ceder();
        ++entreesVues_;
        emit entreeVue();
    });
}

} // namespace quelso
