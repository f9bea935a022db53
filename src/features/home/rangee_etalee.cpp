/*
 * Spreads the building of a card row over successive frames and finds where keyboard focus belongs
 * when the list changes. The item count and the growing shown count are held apart, and QML reads
 * the smaller of the two, so each change compares that minimum before and after and signals only a
 * real difference. Growth schedules itself again from its own frame callback until the shown count
 * reaches the item count. The focus helpers are static and use none of this state.
 */
#include "features/home/rangee_etalee.h"

#include "platform/focus_parcours_gui.h"
#include "platform/horloge_images.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace quelso {

RangeeEtaleeState::RangeeEtaleeState(QObject *parent) : QObject(parent) {}

// Scheduled callbacks share this flag, so one that runs after the object went reads false and
// touches no member.
RangeeEtaleeState::~RangeeEtaleeState() { *m_vie = false; }

int RangeeEtaleeState::visibles() const { return std::min(m_montres, m_nombre); }

void RangeeEtaleeState::setNombre(int nombre)
{
    nombre = std::max(0, nombre);
    if (nombre == m_nombre)
        return;
    // Taken before the count changes: with 4 shown, going from 10 items to 6 leaves 4 visible and
    // signals only the count, while 3 to 10 moves it from 3 to 4.
    const int avant = visibles();
    m_nombre = nombre;
    emit nombreChange();
    if (visibles() != avant)
        emit visiblesChange();
    grandirPlusTard();
}

void RangeeEtaleeState::grandirPlusTard()
{
    if (m_prevue || m_montres >= m_nombre)
        return;
    m_prevue = true;
    const std::shared_ptr<bool> vie = m_vie;
    HorlogeDImages &horloge = horlogeDImages();
    horloge.apresCetteImage([this, vie] {
        // A row gone meanwhile is not grown.
        if (!*vie)
            return;
        m_prevue = false;
        const int avant = visibles();
        // May pass the item count: with 5 items, 4 becomes 6 and the minimum gives 5.
        m_montres += kPas;
        if (visibles() != avant)
            emit visiblesChange();
        grandirPlusTard();
    });
    // The frame the growth waits for.
    horloge.demanderImage();
}

void RangeeEtaleeState::montrerAuMoins(int n)
{
    if (n <= m_montres)
        return;
    const int avant = visibles();
    m_montres = n;
    if (visibles() != avant)
        emit visiblesChange();
    grandirPlusTard();
}

int RangeeEtaleeState::nouvellePlace(const QStringList &avant, const QStringList &apres, int place)
{
    if (apres.isEmpty() || place < 0)
        return -1;
    // A place outside the old list yields an empty key and falls through to the clamp, where place
    // 5 in a new list of 3 gives 2.
    const QString cle = avant.value(place);
    if (!cle.isEmpty())
        if (const qsizetype i = apres.indexOf(cle); i >= 0)
            return int(i);
    return std::min(place, int(apres.size()) - 1);
}

int RangeeEtaleeState::placeDuFocus(QQuickItem *liste)
{
    if (!liste || !liste->window())
        return -1;
    auto *contenu = liste->property("contentItem").value<QQuickItem *>();
    // Climbs from the focused item to the ancestor sitting directly in the content item, which is
    // the delegate carrying the index.
    for (QQuickItem *p = liste->window()->activeFocusItem(); p && contenu; p = p->parentItem())
        if (p->parentItem() == contenu) {
            const QVariant index = p->property("index");
            return index.isValid() ? index.toInt() : -1;
        }
    return -1;
}

bool RangeeEtaleeState::focaliserDans(QQuickItem *emplacement)
{
    if (!emplacement)
        return false;
    for (QQuickItem *n : Parcours::descendantsParcourables(emplacement))
        if (Parcours::peutPrendre(n)) {
            Parcours::focaliser(n);
            return true;
        }
    return false;
}

} // namespace quelso
