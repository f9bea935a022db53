#pragma once
// Watches whether the page around it is the current route: the page on top of
// its navigator, and every page that holds that navigator on top of its own.
// It reports each change (and once at first) with `routeSignalee`; a watcher
// outside any navigator reports that it has no route. It draws nothing: its
// children are the page body, laid out by their own anchors.
#include <QList>
#include <QMetaObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class GuetteurDeRoute : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit GuetteurDeRoute(QQuickItem *parent = nullptr);

    // What `routeSignalee` last said; nothing before the first report.
    std::optional<bool> presente() const { return m_presente; }
    bool courante() const { return m_courante; }

signals:
    void routeSignalee(bool presente, bool courante);

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;

private:
    void evaluer();
    void evaluerBientot();

    QList<QMetaObject::Connection> m_liens;
    std::optional<bool> m_presente;
    bool m_courante = false;
    bool m_enAttente = false;
};

} // namespace quelso
