/*
 * Spreads the cards of a page's rows over several frames. Rows enrol until their first screen is
 * granted, and `debutImage` hands out up to `kCartesParImage` cards per frame in enrolment order.
 * User gestures and `ceder` make it skip a frame. `programmer` keeps at most one clock callback
 * pending and renews it while rows wait; `suspendre` pauses this without losing the list, and
 * `fermer` ends it.
 */
#include "features/browse/budget_cartes.h"

#include <QKeyEvent>

#include <algorithm>

namespace quelso {

BudgetCartes::BudgetCartes(HorlogeDImages &horloge, EntreesDeLApplication *entrees, QObject *parent)
    : QObject(parent), horloge_(horloge), entrees_(entrees)
{
}

BudgetCartes::~BudgetCartes() { fermer(); }

void BudgetCartes::brancher()
{
    if (branche_ || ferme_)
        return;
    branche_ = true;
    if (entrees_)
        entrees_->ecouter(*this);
}

void BudgetCartes::ceder()
{
    if (enAttente())
        cessionDemandee_ = true;
}

void BudgetCartes::signalerAttente(bool avant)
{
    if (avant != enAttente())
        emit enAttenteChanged();
}

// The list and the flags are emptied before the grants, because `accorder` emits signals that may
// lead back here. A clock callback still pending then finds an empty list and stops.
void BudgetCartes::toutAccorder()
{
    const bool avant = enAttente();
    std::vector<QPointer<RangeeAuBudgetState>> pris = std::move(enAttente_);
    enAttente_.clear();
    cessionDemandee_ = gesteVu_ = sauteePourGeste_ = false;
    for (const QPointer<RangeeAuBudgetState> &r : pris)
        if (r)
            r->accorder(std::min(r->cible(), r->accorde() + (1 << 20)));
    signalerAttente(avant);
}

void BudgetCartes::suspendre()
{
    suspendu_ = true;
    if (rappel_) {
        horloge_.annulerDebut(*rappel_);
        rappel_.reset();
    }
}

void BudgetCartes::reprendre()
{
    if (!suspendu_)
        return;
    suspendu_ = false;
    programmer();
}

// Can be called repeatedly, and the destructor does so. The pending callback captures `this`, so
// it has to be cancelled before the object goes.
void BudgetCartes::fermer()
{
    const bool avant = enAttente();
    ferme_ = true;
    if (branche_) {
        branche_ = false;
        if (entrees_)
            entrees_->oublier(*this);
    }
    if (rappel_) {
        horloge_.annulerDebut(*rappel_);
        rappel_.reset();
    }
    enAttente_.clear();
    signalerAttente(avant);
}

void BudgetCartes::inscrire(RangeeAuBudgetState *rangee)
{
    if (ferme_ || !rangee)
        return;
    const bool avant = enAttente();
    if (std::find(enAttente_.begin(), enAttente_.end(), rangee) == enAttente_.end())
        enAttente_.emplace_back(rangee);
    programmer();
    signalerAttente(avant);
}

void BudgetCartes::retirer(RangeeAuBudgetState *rangee)
{
    const bool avant = enAttente();
    // Rows already destroyed are swept out along with the one named.
    std::erase_if(enAttente_, [rangee](const QPointer<RangeeAuBudgetState> &r) { return r == rangee || !r; });
    // With nobody waiting, a skip still owed must not delay the next row to enrol.
    if (enAttente_.empty())
        cessionDemandee_ = gesteVu_ = sauteePourGeste_ = false;
    signalerAttente(avant);
}

void BudgetCartes::programmer()
{
    if (rappel_ || enAttente_.empty() || ferme_ || suspendu_)
        return;
    rappel_ = horloge_.auDebutDeLImage([this](qint64) { debutImage(); });
}

void BudgetCartes::debutImage()
{
    rappel_.reset();
    if (ferme_ || enAttente_.empty())
        return;
    const bool avant = enAttente();
    // `ceder` costs a frame whenever it was called, but gestures cannot skip two in a row: under
    // constant input, one frame is skipped, the next grants cards, and so on, so the rows still
    // fill.
    if (cessionDemandee_) {
        cessionDemandee_ = false;
        gesteVu_ = false;
    } else if (gesteVu_ && !sauteePourGeste_) {
        gesteVu_ = false;
        sauteePourGeste_ = true;
    } else {
        gesteVu_ = sauteePourGeste_ = false;
        int b = kCartesParImage;
        // A row may leave the list while it rebuilds.
        const std::vector<QPointer<RangeeAuBudgetState>> copie = enAttente_;
        for (const QPointer<RangeeAuBudgetState> &r : copie) {
            if (b < 1)
                break;
            if (!r)
                continue;
            const int avantR = r->accorde();
            // With 5 cards left, a row at 2 out of 10 goes to 7 and exhausts the frame. A row
            // whose target has shrunk below its grant gets nothing, costs nothing and leaves the
            // list.
            const int neuf = std::min(r->cible(), avantR + b);
            if (neuf > avantR)
                r->accorder(neuf);
            if (r->accorde() >= r->cible())
                std::erase(enAttente_, r);
            b -= std::max(0, neuf - avantR);
        }
    }
    programmer();
    signalerAttente(avant);
}

void BudgetCartes::surTouche(const QKeyEvent &e)
{
    if (e.type() != QEvent::KeyRelease)
        cederAuGeste();
}

// Gestures count when they begin; other pointer events do not hold the cards back.
void BudgetCartes::surPointeur(GesteDePointeur g)
{
    switch (g) {
    case GesteDePointeur::appui:
    case GesteDePointeur::molette:
    case GesteDePointeur::debutPanoramique:
    case GesteDePointeur::debutZoom:
        cederAuGeste();
        break;
    default:
        break;
    }
}

void BudgetCartes::cederAuGeste()
{
    if (enAttente())
        gesteVu_ = true;
}

RangeeAuBudgetState::RangeeAuBudgetState(QObject *parent) : QObject(parent) {}

RangeeAuBudgetState::RangeeAuBudgetState(BudgetCartes *budget, int total, int premierEcran, QObject *parent)
    : QObject(parent), budget_(budget), total_(total), premierEcran_(premierEcran)
{
    componentComplete();
}

RangeeAuBudgetState::~RangeeAuBudgetState()
{
    if (budget_)
        budget_->retirer(this);
}

// 12 cards on the first screen with 5 in total give 5; negative values give 0.
int RangeeAuBudgetState::cible() const { return std::max(0, std::min(premierEcran_, total_)); }

// Until this runs, the setters store their values without enrolling the row, so a half-configured
// row claims no cards.
void RangeeAuBudgetState::componentComplete()
{
    pret_ = true;
    if (budget_ && accorde_ < cible())
        budget_->inscrire(this);
}

// The granted count is kept, so a row enrols again only if its new target exceeds it.
// `accordeChanged` is emitted even when the number is the same, because the cards behind it were
// just forgotten.
void RangeeAuBudgetState::reconfigurer(BudgetCartes *ancien)
{
    if (!pret_)
        return;
    emit cartesOubliees();
    if (ancien && ancien != budget_)
        ancien->retirer(this);
    if (budget_ && accorde_ < cible())
        budget_->inscrire(this);
    emit accordeChanged();
}

void RangeeAuBudgetState::poserBudget(BudgetCartes *budget)
{
    if (budget == budget_)
        return;
    // Kept so that `reconfigurer` can withdraw the row from the budget it leaves.
    BudgetCartes *ancien = budget_;
    budget_ = budget;
    emit configurationChanged();
    reconfigurer(ancien);
}

void RangeeAuBudgetState::poserTotal(int total)
{
    if (total == total_)
        return;
    total_ = total;
    emit configurationChanged();
    reconfigurer(budget_);
}

void RangeeAuBudgetState::poserPremierEcran(int n)
{
    if (n == premierEcran_)
        return;
    premierEcran_ = n;
    emit configurationChanged();
    reconfigurer(budget_);
}

void RangeeAuBudgetState::accorder(int n)
{
    if (n == accorde_)
        return;
    accorde_ = n;
    emit accordeChanged();
}

// Gaps lie between tiles only: 3 tiles of 100 with an advance of 10 and a gap of 8 measure 3 × 110
// + 2 × 8 = 346. A negative advance counts as 0, and with no tiles the height is still the top
// offset.
TailleDePlaques tailleDeQueueDePlaques(int nombre, double largeurTuile, double hauteurTuile, double ecart,
                                       double decalageHaut, double avance)
{
    if (nombre <= 0)
        return {0, decalageHaut};
    const double parTuile = largeurTuile + (avance > 0 ? avance : 0);
    return {nombre * parTuile + (nombre - 1) * ecart, decalageHaut + hauteurTuile};
}

} // namespace quelso
