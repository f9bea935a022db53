#pragma once
// The one way to show a dialog, a bottom sheet, a message bar or a pop-up menu,
// and the layer kinds that order the shell's full-window layers. Every overlay
// sits on frosted glass, keeps the salon mode and scale of the screen that
// opens it, stays clear of the window-buttons corner, and completes with the
// value it closes with, or with nothing when it is dismissed (Escape, a press
// outside). While one is open, held OK keys do not repeat into it.
#include "app/ligne_de_menu.h"
#include "app/theme.h"

#include <QColor>
#include <QJSValue>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QKeyEvent;
class QQmlEngine;
class QJSEngine;

namespace quelso {

// Kinds of the shell's layers, painted from the lowest rank up (QML reads the
// ranks as TorvCouches.contenu and TorvCouches.coquille: its enum keys must be capitalised).
namespace TorvCouche {
enum Type {
    contenu = 0,   // the page content
    coquille = 10, // the shell's own chrome: the drag strip, the menu bar or the rail
};
} // namespace TorvCouche

// One entry of a layered stack.
struct TorvEtage
{
    TorvCouche::Type couche = TorvCouche::contenu;
    QQuickItem *element = nullptr;
};

// The elements ordered by the rank of their layer, lowest (painted first)
// first; equal ranks keep their given order.
QList<QQuickItem *> torvEmpilement(const QList<TorvEtage> &etages);

class TorvPileAttache;

// A stack of full-window layers, ordered by `torvEmpilement`: each element of
// `etages` says its layer kind with the attached `TorvPile.couche` (the page
// content when unset). The pile holds them as its own children, painted from
// the lowest layer up, equal layers in the given order; no z values.
//   TorvPile { etages: [page, bande]; Item { id: page } }   bande: TorvPile.couche: TorvCouches.coquille
class TorvPile : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(quelso::TorvPileAttache)
    Q_PROPERTY(QQmlListProperty<QQuickItem> etages READ etages NOTIFY etagesChange)

public:
    explicit TorvPile(QQuickItem *parent = nullptr);
    static TorvPileAttache *qmlAttachedProperties(QObject *objet);

    QQmlListProperty<QQuickItem> etages();
    // The elements in painting order, lowest first.
    QList<QQuickItem *> ordre() const;

signals:
    void etagesChange();

private:
    // Hears the layer kind of an element that joined.
    void suivre(QQuickItem *item);
    void empiler();
    QList<QPointer<QQuickItem>> m_elements;
};

class TorvPileAttache : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int couche READ couche WRITE setCouche NOTIFY coucheChange)

public:
    explicit TorvPileAttache(QObject *objet) : QObject(objet) {}
    int couche() const { return m_couche; }
    void setCouche(int couche);

signals:
    void coucheChange();

private:
    int m_couche = TorvCouche::contenu;
};

// The dialog window's text styles (also used by record-page dialogs).
struct TorvFenetreStyles
{
    // Large title, 22 × k, weight 500, 0xFFF4F2F8.
    static StyleTexte styleDuTitre(const QQuickItem *contexte);
    // Medium body, 15 × k, line height 1.45, 0xFFD9D5E3.
    static StyleTexte styleDuCorps(const QQuickItem *contexte);
};

// Holding an OK key that opened an overlay must not press what then has the
// focus: repeats of Select, Enter, Numpad Enter and Space are swallowed,
// except inside an editable text field, where held keys repeat as usual.
bool avalerLesRepetitionsDOK(const QQuickItem *focus, const QKeyEvent *evenement);

// A sheet never reaches under the window-buttons corner.
double hauteurMaxDeFeuille(double hauteurDemandee, double hauteurFenetre, double hauteurCoin);

// Where a pop-up menu opens next to its anchor, in the overlay's coordinates:
// its top at y; its left edge at x, or its right edge at x when `aDroite`.
struct PlaceDuMenu
{
    double x = 0;
    double y = 0;
    bool aDroite = false;
    bool operator==(const PlaceDuMenu &) const = default;
};

// The margins a menu keeps: 5 % of the overlay on a television, else the safe-area insets.
QMarginsF margesDuMenu(QSizeF overlay, bool television, QMarginsF zoneSure = {});
PlaceDuMenu placerMenu(QSizeF overlay, QRectF ancre, QMarginsF marges, double hauteurCoin, double hauteurMenu);
// A menu's height: 16 plus its entries' heights.
double hauteurDuMenu(const QVariantList &entrees);

struct ContraintesDeFeuille
{
    double largeurMax = 560;
    double hauteurMax = qInf();
};

// The pending results of the overlays: nothing when dismissed, or when nothing could be shown.
QCoro::Task<std::optional<QVariant>> torvDialogue(QQmlComponent *constructeur, QQuickItem *contexte,
                                                  QColor barriere = QColor::fromRgba(0x8A000000),
                                                  std::optional<bool> salonForce = std::nullopt);
QCoro::Task<std::optional<QVariant>> torvFeuille(QQmlComponent *constructeur, ContraintesDeFeuille contraintes,
                                                 QQuickItem *contexte, bool defilementControle = false);
void torvMessage(QQuickItem *contexte, const QString &texte);
// Entries are maps, { texte, valeur, hauteur (48 when absent), icone (optional), actif (true when absent) },
// or `LigneDeMenu` records.
// `decalage` moves the menu from its place next to the anchor (a menu button's offset).
QCoro::Task<std::optional<QVariant>> torvMenuPres(QQuickItem *ancre, const QVariantList &entrees,
                                                  std::optional<QColor> couleur = std::nullopt,
                                                  std::optional<double> rayon = std::nullopt,
                                                  QPointF decalage = {});
QCoro::Task<std::optional<QVariant>> torvMenuAuPointeur(QQuickItem *contexte, const QVariantList &entrees,
                                                        QPointF positionDansLaFenetre);

class TorvCouches : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int contenu READ contenu CONSTANT)
    Q_PROPERTY(int coquille READ coquille CONSTANT)

public:
    using Fin = std::function<void(const QVariant &valeur)>;
    // Black at 54 % opacity: the toolkit's standard modal barrier.
    static constexpr QRgb barriereParDefaut = 0x8A000000;
    // How long a message bar stays.
    static constexpr int dureeDuMessageMs = 4000;

    static TorvCouches *instance();
    static int contenu() { return TorvCouche::contenu; }
    static int coquille() { return TorvCouche::coquille; }
    static TorvCouches *create(QQmlEngine *, QJSEngine *);

    // Shows `contenu` in a modal dialog above everything. The content closes it
    // with a value through its `dialogue.fermer(valeur)`; `fin` hears that value,
    // or an invalid one when the dialog was dismissed. False when nothing could be shown.
    static bool dialogue(QQmlComponent *contenu, QQuickItem *contexte, Fin fin,
                         QColor barriere = QColor::fromRgba(barriereParDefaut),
                         std::optional<bool> salonForce = std::nullopt);
    static bool feuille(QQmlComponent *contenu, QQuickItem *contexte, ContraintesDeFeuille contraintes,
                        bool defilementControle, Fin fin);
    static bool menu(QQuickItem *contexte, const QVariantList &entrees, QPointF position, bool aDroite,
                     QColor couleur, double rayon, bool premiereEntree, Fin fin);

    // The same for QML: `rappel` is called with the value (undefined when dismissed).
    Q_INVOKABLE bool ouvrirDialogue(QQmlComponent *contenu, QQuickItem *contexte, const QJSValue &rappel);
    Q_INVOKABLE bool ouvrirFeuille(QQmlComponent *contenu, QQuickItem *contexte, double largeurMax,
                                   double hauteurMax, const QJSValue &rappel, bool defilementControle = false);
    Q_INVOKABLE void message(QQuickItem *contexte, const QString &texte);
    Q_INVOKABLE void menuPres(QQuickItem *ancre, const QVariantList &entrees, const QJSValue &rappel,
                              const QColor &couleur = QColor(), double rayon = -1,
                              QPointF decalage = QPointF());
    Q_INVOKABLE void menuAuPointeur(QQuickItem *contexte, const QVariantList &entrees, double x, double y,
                                    const QJSValue &rappel);
    Q_INVOKABLE quelso::StyleTexte styleDuTitre(QQuickItem *contexte) const
    {
        return TorvFenetreStyles::styleDuTitre(contexte);
    }
    Q_INVOKABLE quelso::StyleTexte styleDuCorps(QQuickItem *contexte) const
    {
        return TorvFenetreStyles::styleDuCorps(contexte);
    }
    // The first focus of a dialog window, after its first frame: only on a
    // television or in remote mode, and only when its scope has no focused child yet.
    Q_INVOKABLE void premierePriseALaTelecommande(QQuickItem *portee);
    // After the frame that shows a menu, in remote mode: the first entry takes the focus.
    Q_INVOKABLE void marquerLaPremiereEntree(QQuickItem *portee);

    // Called by the overlay when it has closed (an invalid value: dismissed).
    Q_INVOKABLE void terminer(QObject *couche, const QVariant &valeur);

    static int dialoguesOuverts();
    static int couchesOuvertes();
    // Message bars: the one shown and those waiting.
    static int messagesEnAttente();
    // Tests shorten the message duration; 0 restores it.
    static void definirDureeDuMessage(int ms);

    // Shows the next waiting message bar when none is shown.
    void montrerLeMessageSuivant();

signals:
    void messageMontre(const QString &texte);

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    explicit TorvCouches(QObject *parent = nullptr);
};

} // namespace quelso
