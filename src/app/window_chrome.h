#pragma once
// The window frame that replaces the system title bar: the window-buttons
// corner at the top right (minimise, maximise or restore, close), the drag
// areas that move the window, and the exchange with the native frame over the
// channel "quelso/legende" (where the maximise button lies; pointer over and
// pressed there). The corner's size is published so that the shell, sheets,
// menus, dialogs and the player keep their content clear of it.
// TorvCadreFenetre.qml draws what EtatDuCadreFenetre says.
#include "app/heritage.h"
#include "design/element_teinte.h"

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class GestionnaireDeFenetre;

// Process-wide switches that the player screen sets.
class DrapeauxDeFenetre : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The window is full screen: no corner at all.
    Q_PROPERTY(bool fenetrePleinEcran READ fenetrePleinEcran WRITE setFenetrePleinEcran NOTIFY change)
    // The corner slides out of view (the player's controls are hidden).
    Q_PROPERTY(bool coinEnRetrait READ coinEnRetrait WRITE setCoinEnRetrait NOTIFY change)

public:
    static DrapeauxDeFenetre *instance();
    static DrapeauxDeFenetre *create(QQmlEngine *, QJSEngine *);

    bool fenetrePleinEcran() const { return m_pleinEcran; }
    void setFenetrePleinEcran(bool v);
    bool coinEnRetrait() const { return m_retrait; }
    void setCoinEnRetrait(bool v);

signals:
    void change();

private:
    explicit DrapeauxDeFenetre(QObject *parent = nullptr);
    bool m_pleinEcran = false;
    bool m_retrait = false;
};

// The maximise button's rectangle in physical pixels of the client area.
struct ZoneAgrandir
{
    double gauche = 0;
    double haut = 0;
    double droite = 0;
    double bas = 0;
    bool operator==(const ZoneAgrandir &) const = default;
};

// None when the corner is hidden or withdrawn; otherwise the middle button of
// the corner, counted from the window's right edge.
std::optional<ZoneAgrandir> zoneAgrandir(double largeurLogique, double ratioPixels, bool coinMontre, bool retire);
// The argument of "zoneAgrandir": a map of reals, or nothing.
QVariant argumentDeZone(const std::optional<ZoneAgrandir> &zone);

class TorvCoinFenetreAttache;

// The size of the window-buttons corner, and the rules that keep content clear of it.
class TorvCoinFenetre : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TorvCoinFenetre only carries attached properties")
    QML_ATTACHED(quelso::TorvCoinFenetreAttache)

public:
    static constexpr double largeur = 138;
    static constexpr double hauteur = 32;
    static constexpr double largeurBouton = 46;

    static TorvCoinFenetreAttache *qmlAttachedProperties(QObject *objet);

    // 138 × 32, or zero in full screen.
    static QSizeF taille(bool pleinEcran);
    // The nearest corner size above the item, zero when none.
    static QSizeF de(const QQuickItem *item);
    // The corner's width + margin when the corner has a size and `haut` lies above its bottom; else 0.
    static double retraitPour(QSizeF coin, double marge, double haut);
    static double retraitDroit(const QQuickItem *item, double marge, double haut);
    // y itself without a corner or at or below its bottom; otherwise the corner's height + 8.
    static double hautDessous(QSizeF coin, double y);
};

class TorvCoinFenetreAttache : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double largeur READ largeur NOTIFY change)
    Q_PROPERTY(double hauteur READ hauteur NOTIFY change)

public:
    explicit TorvCoinFenetreAttache(QObject *objet);
    double largeur() const;
    double hauteur() const;
    Q_INVOKABLE double retraitDroit(double marge, double haut) const;
    Q_INVOKABLE double hautDessous(double y) const;

signals:
    void change();

private:
    QSizeF taille() const;
    SuiviDAncetre *m_suivi = nullptr;
};

// Fills and glyph colours of the corner's buttons.
class StyleDuCoin : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit StyleDuCoin(QObject *parent = nullptr);
    static QColor couleurDeFond(bool rouge, bool survole, bool presse);
    static QColor couleurDIcone(bool rouge, bool survole, bool presse, bool fenetreFocalisee);
    Q_INVOKABLE QColor fond(bool rouge, bool survole, bool presse) const
    {
        return couleurDeFond(rouge, survole, presse);
    }
    Q_INVOKABLE QColor icone(bool rouge, bool survole, bool presse, bool fenetreFocalisee) const
    {
        return couleurDIcone(rouge, survole, presse, fenetreFocalisee);
    }
};

// The state of the window frame: window events, switches, the channel.
class EtatDuCadreFenetre : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool branche READ branche NOTIFY etatChange)
    Q_PROPERTY(bool maximisee READ maximisee NOTIFY etatChange)
    Q_PROPERTY(bool fenetreFocalisee READ fenetreFocalisee NOTIFY etatChange)
    Q_PROPERTY(bool survolNatif READ survolNatif NOTIFY etatChange)
    Q_PROPERTY(bool appuiNatif READ appuiNatif NOTIFY etatChange)
    Q_PROPERTY(bool canalManquant READ canalManquant NOTIFY etatChange)
    Q_PROPERTY(bool coinMontre READ coinMontre NOTIFY etatChange)
    Q_PROPERTY(bool coinRetire READ coinRetire NOTIFY etatChange)
    Q_PROPERTY(double largeurCoin READ largeurCoin NOTIFY coinChange)
    Q_PROPERTY(double hauteurCoin READ hauteurCoin NOTIFY coinChange)

public:
    explicit EtatDuCadreFenetre(QQuickItem *parent = nullptr);
    ~EtatDuCadreFenetre() override;

    bool branche() const { return m_branche; }
    bool maximisee() const { return m_maximisee; }
    bool fenetreFocalisee() const { return m_focalisee; }
    bool survolNatif() const { return m_survolNatif; }
    bool appuiNatif() const { return m_appuiNatif; }
    bool canalManquant() const { return m_canalManquant; }
    bool coinMontre() const;
    bool coinRetire() const;
    QSizeF coin() const { return TorvCoinFenetre::taille(!coinMontre()); }
    double largeurCoin() const { return coin().width(); }
    double hauteurCoin() const { return coin().height(); }

    // The rectangle that the frame would tell the native side now.
    std::optional<ZoneAgrandir> zoneCourante() const;
    bool zoneEnvoyee() const { return m_zoneEnvoyee; }
    std::optional<ZoneAgrandir> derniereZone() const { return m_derniereZone; }

    // The frame that owns the channel's handler.
    static EtatDuCadreFenetre *proprietaireDuCanal();

    // The corner's actions; the window manager's failures are ignored.
    Q_INVOKABLE void minimiser();
    Q_INVOKABLE void basculerAgrandissement();
    Q_INVOKABLE void fermer();

signals:
    void etatChange();
    void coinChange();

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;

private:
    void brancher();
    void debrancher();
    void surDrapeau();
    void surAppelNatif(const QString &methode, const QVariant &argument);
    void planifierZone();
    void direLaZone(const std::optional<ZoneAgrandir> &zone);
    GestionnaireDeFenetre *gestionnaire() const;

    bool m_branche = false;
    bool m_maximisee = false;
    bool m_focalisee = true;
    bool m_survolNatif = false;
    bool m_appuiNatif = false;
    bool m_canalManquant = false;
    bool m_zoneEnvoyee = false;
    std::optional<ZoneAgrandir> m_derniereZone;
    bool m_zonePrevue = false;
    QSizeF m_dernierCoin;
    QPointer<QQuickWindow> m_fenetre;
    QList<QMetaObject::Connection> m_liensFenetre;
    QMetaObject::Connection m_lienImage;
};

// A rectangle whose bottom-left corner is rounded (the corner's rim and its first button).
QPainterPath rectangleArrondiEnBasAGauche(const QRectF &rect, double rayon);

// The corner's rim: a 1 px line of 0xFF2A2733 down the left side and along the
// bottom, with a rounded bottom-left corner, around the page colour.
class BordDuCoin : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit BordDuCoin(QQuickItem *parent = nullptr);
    void paint(QPainter *peintre) override;
};

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
// The fill of one button of the corner.
class FondDeBoutonDuCoin : public quelso::ElementTeinte
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double rayonBasGauche READ rayonBasGauche WRITE setRayonBasGauche NOTIFY change)

public:
    explicit FondDeBoutonDuCoin(QQuickItem *parent = nullptr);
    double rayonBasGauche() const { return m_rayon; }
    void setRayonBasGauche(double r) { poser(m_rayon, r); }
    void paint(QPainter *peintre) override;

private:
    double m_rayon = 0;
};

// The corner's glyphs, drawn as our own vector lines (the platform's icon fonts
// are not available here).
class GlypheDuCoin : public quelso::ElementTeinte
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Forme forme READ forme WRITE setForme NOTIFY change)

public:
    enum class Forme { Minimiser, Agrandir, Restaurer, Fermer };
    Q_ENUM(Forme)

    explicit GlypheDuCoin(QQuickItem *parent = nullptr);
    Forme forme() const { return m_forme; }
    void setForme(Forme f) { poser(m_forme, f); }
    void paint(QPainter *peintre) override;

private:
    Forme m_forme = Forme::Minimiser;
};

// Pressing it moves the window (the system's move, through the window manager).
class ZoneDeDeplacement : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ZoneDeDeplacement(QQuickItem *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *evenement) override;
};

} // namespace quelso
