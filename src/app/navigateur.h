#pragma once
// A navigator: the stack of pages of one place of the router (the root, or one
// branch of the shell). It builds the pages the router lists, keeps a page
// alive while the same key stays listed (a covered page keeps its state and is
// not painted), slides a newly opened page in on an opaque box, lets a popped
// page vanish at once, and reports the changes to its navigation observer.
// Only the page on top takes the pointer: the one beneath a sliding page is
// still painted but answers no click, wheel or touch.
#include "app/routes.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QVariantAnimation;

namespace quelso {

class ObservateurNavigation;
struct DescriptionDePage;

// The opaque box a page lies on; a focus scope around the page.
class CadreDePage : public QQuickItem
{
    Q_OBJECT

public:
    explicit CadreDePage(QQuickItem *parent = nullptr);
    void setFond(QColor fond);
    QColor fond() const { return m_fond; }
    void setPage(QQuickItem *page);
    QQuickItem *page() const { return m_page; }

protected:
    QSGNode *updatePaintNode(QSGNode *ancien, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;

private:
    QColor m_fond;
    QPointer<QQuickItem> m_page;
};

class TorvNavigateur : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // -1: the root navigator (top-level pages and the shell); 0 to 5: a branch.
    Q_PROPERTY(int place READ place WRITE setPlace NOTIFY placeChange)
    // The page on top (null while the navigator holds none).
    Q_PROPERTY(QQuickItem *pageDuSommet READ pageDuSommet NOTIFY sommetChange)
    Q_PROPERTY(int nombreDePages READ nombreDePages NOTIFY sommetChange)

public:
    explicit TorvNavigateur(QQuickItem *parent = nullptr);
    ~TorvNavigateur() override;

    int place() const { return m_place; }
    void setPlace(int place);
    QQuickItem *pageDuSommet() const;
    int nombreDePages() const { return int(m_pages.size()); }
    // The page built for a key (null when the navigator holds none).
    Q_INVOKABLE QQuickItem *page(const QString &cle) const;
    // The route name (its path) of the page on `cadre`; none for an unnamed page.
    std::optional<QString> nomDuCadre(const CadreDePage *cadre) const;

    // Dialogs, sheets and menus are unnamed routes above the root navigator's
    // pages: the observer hears of them.
    void ouvrirRouteSansNom(QObject *jeton);
    void fermerRouteSansNom(QObject *jeton);

signals:
    void placeChange();
    void sommetChange();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *evenement) override;

private:
    struct Page
    {
        QString cle;
        std::optional<QString> nom;
        QPointer<CadreDePage> cadre;
        QPointer<QObject> objet;
    };
    struct Observee
    {
        std::optional<QString> cle; // a page, or a dialog's token below
        std::optional<QString> nom;
        QPointer<QObject> jeton;
    };

    void synchroniser();
    void synchroniserUneFois();
    std::optional<Page> construire(const DescriptionDePage &description);
    void mettreAJour(const Page &page, const DescriptionDePage &description);
    QQmlComponent *composant(const QUrl &url);
    void finirGlissement();
    void poser(); // geometry, order, visibility and focus at rest
    // The page box `item` lies in (null when in none).
    CadreDePage *cadreDe(const QQuickItem *item) const;
    ObservateurNavigation &observateur();
    qsizetype indexObserve(const QString &cle) const;

    int m_place = -1;
    bool m_complet = false;
    bool m_enSynchro = false;
    bool m_aRefaire = false;
    QList<Page> m_pages;
    QList<Observee> m_observees;
    QList<QPointer<CadreDePage>> m_aRetirer; // kept on screen until the slide ends
    QHash<QUrl, QQmlComponent *> m_composants;
    QVariantAnimation *m_glissement = nullptr;
    QPointer<CadreDePage> m_glissant;
};

} // namespace quelso
