#pragma once
// Values that a subtree inherits from the nearest enclosing item that publishes
// them (salon mode, chrome offset, split bar...). The tracker follows the item's
// ancestry, so reparenting anywhere below the publisher is noticed.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>

namespace quelso {

class SuiviDAncetre : public QObject
{
    Q_OBJECT

public:
    using Test = std::function<bool(const QQuickItem *)>;
    // `publie` is the publisher's signal that its values changed.
    SuiviDAncetre(QQuickItem *depart, Test test, const char *publie, QObject *parent);

    QQuickItem *trouve() const { return m_trouve; }

signals:
    // The publisher changed, or one of its values did.
    void change();

private:
    void resoudre();

    QPointer<QQuickItem> m_depart;
    QPointer<QQuickItem> m_trouve;
    Test m_test;
    const char *m_publie;
    QList<QMetaObject::Connection> m_liens;
};

// The nearest strict ancestor of `item` of type T, or null.
template<class T>
T *ancetreDeType(const QQuickItem *item)
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (auto *t = qobject_cast<T *>(p))
            return t;
    return nullptr;
}

} // namespace quelso
