/*
 * Pointer and focus each arm a timer of their own, and approche goes out when one runs to its end;
 * a press emits it directly. The ids kept in the two optionals let leaving, re-entering or
 * destruction cancel what is pending.
 */
#include "widgets/cartes.h"

#include "core/minuteries.h"

#include <QPointer>

namespace quelso {

double PosterCard::titleBlockHeightOf(double k)
{
    return 44 * k;
}

double RankedPosterCard::posterWidthOf(double k)
{
    return 150 * k;
}

double RankedPosterCard::decalage(int rang, int longueur)
{
    // Rank 12 of 12 gives 124, but rank 9 of 9 gives 58.
    return longueur > 0 && rang == longueur && rang >= 10 ? 124 : 58;
}

ApprocheDeCarte::ApprocheDeCarte(QObject *parent)
    : QObject(parent)
{
}

ApprocheDeCarte::~ApprocheDeCarte()
{
    annuler(m_pointeur);
    annuler(m_focus);
}

void ApprocheDeCarte::annuler(std::optional<quint64> &minuterie)
{
    if (minuterie)
        minuteriesDuFil().annuler(*minuterie);
    minuterie.reset();
}

void ApprocheDeCarte::pointeurEntre()
{
    annuler(m_pointeur);
    QPointer<ApprocheDeCarte> moi(this);
    m_pointeur = minuteriesDuFil().armer(std::chrono::milliseconds(PosterCard::approchePointeurMs), [moi] {
        if (!moi)
            return;
        // The timer has fired, so its id is forgotten before the signal and no later annuler uses
        // it.
        moi->m_pointeur.reset();
        emit moi->approche();
    });
}

void ApprocheDeCarte::pointeurSort()
{
    annuler(m_pointeur);
}

void ApprocheDeCarte::focusChange(bool focalise)
{
    m_focalise = focalise;
    annuler(m_focus);
    if (!focalise)
        return;
    QPointer<ApprocheDeCarte> moi(this);
    m_focus = minuteriesDuFil().armer(std::chrono::milliseconds(PosterCard::approcheFocusMs), [moi] {
        if (!moi)
            return;
        moi->m_focus.reset();
        if (moi->m_focalise)
            emit moi->approche();
    });
}

void ApprocheDeCarte::appui()
{
    // Pending timers keep running, so a hover can still emit after the press.
    emit approche();
}

} // namespace quelso
