#pragma once
// The one way to show a dialog above the whole window, and the layer kinds
// that order the shell's full-window layers. The dialog keeps the salon mode
// and scale of the screen that opens it and stays clear of the window-buttons
// corner; it completes with the value it closes with, or with nothing when it
// is dismissed (Escape, a press outside).
#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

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

    static TorvCouches *instance();
    static int contenu() { return TorvCouche::contenu; }
    static int coquille() { return TorvCouche::coquille; }
    static TorvCouches *create(QQmlEngine *, QJSEngine *);

    // Shows `contenu` in a modal dialog above everything. The content closes it
    // with a value through its `dialogue.fermer(valeur)`; `fin` hears that value,
    // or an invalid one when the dialog was dismissed. False when nothing could be shown.
    static bool dialogue(QQmlComponent *contenu, QQuickItem *contexte, Fin fin,
                         QColor barriere = QColor::fromRgba(barriereParDefaut));
    // The same for QML: `rappel` is called with the value (undefined when dismissed).
    Q_INVOKABLE bool ouvrirDialogue(QQmlComponent *contenu, QQuickItem *contexte, const QJSValue &rappel);

    // Called by the dialog when it has closed (an invalid value: dismissed).
    Q_INVOKABLE void terminer(QObject *dialogue, const QVariant &valeur);

    static int dialoguesOuverts();

private:
    explicit TorvCouches(QObject *parent = nullptr);
};

} // namespace quelso
