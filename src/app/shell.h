#pragma once
// The frame around the six branches of the router: where the menu goes (a bar
// at the top, possibly split in two, or the television rail), where the chrome
// starts below the window edge and the window-buttons corner, what the pages
// inherit, and what Back does. TorvShell.qml lays out what EtatDuShell says.
#include "app/heritage.h"

#include <QMarginsF>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quelso {

// Geometry of the television rail, as functions of the scale factor k.
struct TorvRail
{
    static double ligne(double k);
    static double largeurRepliee(double k);
    static double colonne(double k);
    static double hauteurCapsule(double k);
    static double hauteurNecessaire(double k, double hauteurHorloge);
    static QPointF decalageMenu(double k);
    static QString cleLigne(const QString &nom);
    // True when an active RailPose lies above the item.
    static bool poseSur(const QQuickItem *item);
};

// Placed around the page; marks it while the television rail is shown.
class RailPose : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool actif READ actif WRITE setActif NOTIFY actifChange)

public:
    explicit RailPose(QQuickItem *parent = nullptr);
    bool actif() const { return m_actif; }
    void setActif(bool actif);

signals:
    void actifChange();

private:
    bool m_actif = false;
};

// The widths the menu bar needs, which the bar itself knows. The bar installs
// its measures here; until then nothing is needed and the bar never splits.
class MesuresDeLaBarre
{
public:
    virtual ~MesuresDeLaBarre() = default;
    virtual double largeurNecessaire(bool salon, double k, bool avecActions, bool avecLibelles) const = 0;
    // The least width of the split bar.
    virtual double besoinMinimal(double k) const = 0;

    static const MesuresDeLaBarre &actuelles();
    static void installer(std::shared_ptr<MesuresDeLaBarre> mesures);
};

// What the frame layout reads.
struct EntreesDuCadre
{
    bool salon = false;
    double k = 1;
    QSizeF fenetre;
    QMarginsF paddingVue; // what the system keeps (view padding)
    QMarginsF padding;    // what the page is told to keep clear of
    bool television = false;
    double insetVueBas = 0; // an on-screen keyboard over the bottom
    QSizeF coin;            // the window-buttons corner
};

// The frame layout.
class CadreDuShell
{
    Q_GADGET
    QML_VALUE_TYPE(cadreDuShell)
    Q_PROPERTY(QMarginsF overscan MEMBER overscan)
    Q_PROPERTY(QMarginsF margesPage MEMBER margesPage)
    Q_PROPERTY(double haut MEMBER haut)
    Q_PROPERTY(double marge MEMBER marge)
    Q_PROPERTY(double retrait MEMBER retrait)
    Q_PROPERTY(double margeDroite MEMBER margeDroite)
    Q_PROPERTY(double largeurUtile MEMBER largeurUtile)
    Q_PROPERTY(double placeACote MEMBER placeACote)
    Q_PROPERTY(double placeSansCoin MEMBER placeSansCoin)
    Q_PROPERTY(bool scindee MEMBER scindee)
    Q_PROPERTY(bool sousLeCoin MEMBER sousLeCoin)
    Q_PROPERTY(double paddingBasPage MEMBER paddingBasPage)
    Q_PROPERTY(double decalageHaut MEMBER decalageHaut)
    Q_PROPERTY(double reserveDroite MEMBER reserveDroite)
    Q_PROPERTY(bool rail MEMBER rail)
    Q_PROPERTY(bool clavier MEMBER clavier)
    Q_PROPERTY(double hauteurPage MEMBER hauteurPage)
    Q_PROPERTY(double insetBasSysteme MEMBER insetBasSysteme)
    // QML reads no sides of a QMarginsF: the page's margins side by side.
    Q_PROPERTY(double pageGauche READ pageGauche)
    Q_PROPERTY(double pageHaut READ pageHaut)
    Q_PROPERTY(double pageDroite READ pageDroite)
    Q_PROPERTY(double pageBas READ pageBas)

public:
    QMarginsF overscan;    // television: 5 % of each dimension on each side
    QMarginsF margesPage;  // where the page sits inside the window
    double haut = 0;       // b: the top of the bar
    double marge = 0;      // c: the bar's side margin
    double retrait = 0;    // r: room taken by the corner at the bar's top
    double margeDroite = 0; // d
    double largeurUtile = 0; // W
    double placeACote = 0;  // e: room beside the corner
    double placeSansCoin = 0; // f: room without the corner
    bool scindee = false;   // the bar is split in two
    bool sousLeCoin = false; // the bar moved below the corner
    double paddingBasPage = 0; // the page's bottom padding (room for the lower half of a split bar)
    double decalageHaut = 0;   // published to the pages (TorvChromeSysteme)
    double reserveDroite = 0;  // the right reserve given to the menu
    bool rail = false;         // television: the rail and guided focus
    bool clavier = false;      // an on-screen keyboard is shown
    double hauteurPage = 0;
    double insetBasSysteme = 0;
    double pageGauche() const { return margesPage.left(); }
    double pageHaut() const { return margesPage.top(); }
    double pageDroite() const { return margesPage.right(); }
    double pageBas() const { return margesPage.bottom(); }
    bool operator==(const CadreDuShell &) const = default;
};

CadreDuShell calculerCadreDuShell(const EntreesDuCadre &entrees, const MesuresDeLaBarre &mesures);

// The shell's state: its frame layout, Back and the quit confirmation.
class EtatDuShell : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::CadreDuShell cadre READ cadre NOTIFY cadreChange)
    Q_PROPERTY(bool salon READ salon NOTIFY cadreChange)
    Q_PROPERTY(double facteur READ facteur NOTIFY cadreChange)
    // The menu (its replierLeRail() says whether Back only folded the television rail).
    Q_PROPERTY(QObject *menu READ menu WRITE setMenu NOTIFY menuChange)
    // The content of the quit confirmation (a TorvFenetre).
    Q_PROPERTY(QQmlComponent *dialogueDeSortie READ dialogueDeSortie WRITE setDialogueDeSortie NOTIFY menuChange)
    Q_PROPERTY(bool sortieOuverte READ sortieOuverte NOTIFY sortieChange)

public:
    explicit EtatDuShell(QQuickItem *parent = nullptr);

    CadreDuShell cadre() const { return m_cadre; }
    bool salon() const;
    double facteur() const;
    QObject *menu() const { return m_menu; }
    void setMenu(QObject *menu);
    QQmlComponent *dialogueDeSortie() const { return m_dialogue; }
    void setDialogueDeSortie(QQmlComponent *dialogue);
    bool sortieOuverte() const { return m_sortieOuverte; }

    // Back: the Escape key and every refused pop of the shell's route.
    Q_INVOKABLE void retour();

signals:
    void cadreChange();
    void menuChange();
    void sortieChange();

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;
    void keyPressEvent(QKeyEvent *evenement) override;

private:
    void recalculer();
    void confirmerSortie();
    void suivreLaFenetre();

    CadreDuShell m_cadre;
    QPointer<QObject> m_menu;
    QPointer<QQmlComponent> m_dialogue;
    bool m_sortieOuverte = false;
    SuiviDAncetre *m_salon = nullptr;
    SuiviDAncetre *m_coin = nullptr;
    QPointer<QQuickWindow> m_fenetre;
    QList<QMetaObject::Connection> m_liensFenetre;
};

// Follows the main (outermost) vertical list of the shown page for the scroll
// memory: notes its offset, restores the noted one when the page comes back,
// and lets a user drag cancel a pending restore.
class DefilementDePage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChange)

public:
    explicit DefilementDePage(QQuickItem *parent = nullptr);
    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    // The list followed (null when the page has none).
    QQuickItem *liste() const { return m_liste; }

signals:
    void pageChange();

private slots:
    void surDefilement();
    void surGlisser();
    void reposer();

private:
    void chercherLaListe();

    QPointer<QQuickItem> m_page;
    QPointer<QQuickItem> m_liste;
    QList<QMetaObject::Connection> m_liens;
};

} // namespace quelso
