#pragma once
// Driving the running program as a user does: its one window, found among the
// application's windows; keys and pointer events sent as the platform sends
// them; items found through the item tree by objectName or by the text they
// show; screenshots for a human to look at. And the guard that turns every QML
// warning or error into a failure of the step where it appeared.
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "support/fenetre_qml_gui.h" // attendreQue

#include <functional>
#include <mutex>

namespace quelso::test {

// Every warning or error whose source is QML (a .qml file or a qrc: address),
// from any thread, kept until taken; the messages still go to the previous
// handler.
class GardeDesMessagesQml {
public:
    static void installer();
    // The messages since the last call.
    static QStringList prendre();
};

class Pilote {
public:
    // The program's visible window (null until start-up shows it).
    static QQuickWindow *fenetre();
    // The router's current location ("/", "/movie/3"…).
    static QString emplacement();

    // Items are looked for on the page on top of each navigator: the page
    // beneath one sliding in is still painted under it, but is not the user's.
    // The first visible item named `nom` (depth first), or null.
    static QQuickItem *item(const QString &nom, QQuickItem *depuis = nullptr);
    // Every visible item whose name starts with `prefixe`.
    static QList<QQuickItem *> items(const QString &prefixe, QQuickItem *depuis = nullptr);
    // The first visible item that shows exactly `texte`, or null.
    static QQuickItem *texte(const QString &texte, QQuickItem *depuis = nullptr);
    // The first visible item whose property `nom` holds `valeur`, or null.
    static QQuickItem *parPropriete(const char *nom, const QVariant &valeur, QQuickItem *depuis = nullptr);
    // The first visible item whose class name starts with `classe`, or null.
    static QQuickItem *parClasse(const char *classe, QQuickItem *depuis = nullptr);
    // What every visible text item shows, inside the window's bounds (under
    // `depuis` when given).
    static QStringList textesVisibles(QQuickItem *depuis = nullptr);
    // The fields of a record a screen reads, by name: a typed value's
    // properties, or a map as it stands.
    static QVariantMap champs(const QVariant &enregistrement);
    // Whether the item can be seen: visible, opaque enough and inside the window.
    static bool aLEcran(const QQuickItem *item);

    // The item with the keyboard focus, and its names up to the root ("a < b < c").
    static QQuickItem *focus();
    static QString cheminDuFocus();
    // Whether `item` is, or is inside, the focused item's chain.
    static bool focusDans(const QQuickItem *item);

    static void taper(int touche, Qt::KeyboardModifiers modificateurs = Qt::NoModifier);
    static void ecrire(const QString &texte);
    static void cliquer(const QQuickItem *item);
    static void cliquer(QPointF position);
    // One notch (120) is a wheel step; negative scrolls down.
    static void molette(QPointF position, int angle);
    static QPointF centre(const QQuickItem *item);

    // Saves the window to the captures folder (QUELSO_CAPTURES, else
    // "captures" in the working folder); the path.
    static QString capturer(const QString &nom);
};

} // namespace quelso::test

namespace quelso::test {

// The visible texts that belong to the other language than `langue` ("fr" or
// "en"): the message catalogues' texts, and the texts the screens choose by
// language themselves, that differ between the two languages.
QStringList textesDeLAutreLangue(const QString &langue);

} // namespace quelso::test
