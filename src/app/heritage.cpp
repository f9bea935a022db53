/*
 * Finds the nearest ancestor that passes the test, and searches again when an item on the path
 * below it is reparented. publie must be in SIGNAL() form, and its text must outlive the tracker.
 */
#include "app/heritage.h"

namespace quelso {

SuiviDAncetre::SuiviDAncetre(QQuickItem *depart, Test test, const char *publie, QObject *parent)
    : QObject(parent)
    , m_depart(depart)
    , m_test(std::move(test))
    , m_publie(publie)
{
    resoudre();
}

void SuiviDAncetre::resoudre()
{
    for (const auto &lien : std::as_const(m_liens))
        disconnect(lien);
    m_liens.clear();
    QQuickItem *ancien = m_trouve;
    m_trouve = nullptr;
    for (QQuickItem *p = m_depart; p; p = p->parentItem()) {
        if (p != m_depart && m_test(p)) {
            m_trouve = p;
            m_liens << connect(p, m_publie, this, SIGNAL(change()));
            // Queued, so that the new search runs after the item's destructor has finished.
            m_liens << connect(p, &QObject::destroyed, this, &SuiviDAncetre::resoudre, Qt::QueuedConnection);
            break;
        }
        m_liens << connect(p, &QQuickItem::parentChanged, this, &SuiviDAncetre::resoudre);
    }
    if (ancien != m_trouve)
        emit change();
}

} // namespace quelso
