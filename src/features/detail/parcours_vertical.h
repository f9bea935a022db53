#pragma once
// How a long record page behaves under a remote: it stays at its top until the
// viewer acts; Back (and a request to leave) first returns to the top and its
// first action; Left and Right stay within the focused element's row (Left at
// the row's start enters the menu); Up and Down move the focus and, with
// nothing further that way inside the page, scroll it by 80 % of a view.
//
// The item wraps the page's content and is its root: an element is inside the
// page when this item is among its ancestors. It never takes the focus itself
// and sees the keys the focused element left unhandled.
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPropertyAnimation;

namespace quelso {

class ParcoursVerticalDeLaFiche : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The page's vertical Flickable; its scroll offset is watched while set.
    Q_PROPERTY(QQuickItem *defilement READ defilement WRITE setDefilement NOTIFY reglagesChanges)
    // What a return to the top focuses (the play button, or the page's first action).
    Q_PROPERTY(QQuickItem *priseDuHaut READ priseDuHaut WRITE setPriseDuHaut NOTIFY reglagesChanges)
    // Called to leave the page when a request to leave finds it already at its top.
    Q_PROPERTY(QJSValue depiler READ depiler WRITE setDepiler NOTIFY reglagesChanges)
    Q_PROPERTY(bool gesteVu READ gesteVu NOTIFY etatChange)
    Q_PROPERTY(bool revenuEnHaut READ revenuEnHaut NOTIFY etatChange)
    Q_PROPERTY(bool sautPrevu READ sautPrevu NOTIFY etatChange)

public:
    explicit ParcoursVerticalDeLaFiche(QQuickItem *parent = nullptr);
    ~ParcoursVerticalDeLaFiche() override;

    QQuickItem *defilement() const { return m_defilement; }
    void setDefilement(QQuickItem *flickable);
    QQuickItem *priseDuHaut() const { return m_prise; }
    void setPriseDuHaut(QQuickItem *item);
    QJSValue depiler() const { return m_depiler; }
    void setDepiler(const QJSValue &v);
    bool gesteVu() const { return m_gesteVu; }
    bool revenuEnHaut() const { return m_revenuEnHaut; }
    bool sautPrevu() const { return m_sautPrevu; }

    // Called at every change of the scroll offset: undoes any scroll until the viewer acts.
    Q_INVOKABLE void garderLeHaut();
    // The viewer acted (written focus paths call it before they move).
    Q_INVOKABLE void poserLeGeste();
    // Back to the top and its first action; false when there was nothing to do.
    Q_INVOKABLE bool remonterEnHaut();
    // A request to leave the page: back to the top first; leaves only from there.
    Q_INVOKABLE void demanderDepart();

    bool _dansLaFiche(const QQuickItem *noeud) const;

signals:
    void reglagesChanges();
    void etatChange();

protected:
    void keyPressEvent(QKeyEvent *evenement) override;
    void keyReleaseEvent(QKeyEvent *evenement) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *evenement) override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;
    // The window's wheel events over the page: its scroll view takes them
    // without the child filter seeing them, yet a wheel turn is the viewer acting.
    bool eventFilter(QObject *objet, QEvent *evenement) override;
    void mousePressEvent(QMouseEvent *evenement) override;
    void wheelEvent(QWheelEvent *evenement) override;

private:
    bool _surTouche(QKeyEvent *evenement);
    bool _flecheLaterale(bool droite);
    bool _voisinDansLaBande(QQuickItem *noeud, bool droite) const;
    void _defilerDUneVue(bool versLeBas);
    void verticale(bool versLeBas);

    double offset() const;
    double minimum() const;
    double maximum() const;
    void sauterA(double y);
    void definirEtat(bool gesteVu, bool revenuEnHaut);

    QPointer<QQuickItem> m_defilement;
    QPointer<QQuickItem> m_prise;
    QJSValue m_depiler;
    QPointer<QPropertyAnimation> m_animation;
    QPointer<QQuickWindow> m_fenetreEcoutee;
    QMetaObject::Connection m_ecoute;
    bool m_gesteVu = false;
    bool m_revenuEnHaut = false;
    bool m_sautPrevu = false;
};

} // namespace quelso
