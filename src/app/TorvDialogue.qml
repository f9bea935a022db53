import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quelso

// A modal dialog above the whole window, opened through TorvCouches: the
// caller's salon mode and scale around its content, kept below the window
// corner, transparent itself (the content, a TorvFenetre, draws its glass).
// The content closes it with a value through `dialogue.fermer(v)`; Escape or
// a press outside dismisses it (no value).
Popup {
    id: dialogue

    property Component contenu
    property bool salon: false
    property real facteur: 1
    property real hauteurCoin: 0
    property color barriere: "#8A000000"
    property var valeur: undefined

    // The gap kept to the window's edges: the content's own `retrait` (a
    // size: horizontal, vertical) when it gives one, else 40 and 24.
    readonly property size retrait: chargeur.item && chargeur.item.retrait !== undefined
                                    ? chargeur.item.retrait : Qt.size(40, 24)
    readonly property real largeurFenetre: T.Overlay.overlay ? T.Overlay.overlay.width : 0
    readonly property real hauteurFenetre: T.Overlay.overlay ? T.Overlay.overlay.height : 0
    // The room the dialog may take: the window less the corner and the gaps.
    readonly property real largeurDisponible: Math.max(0, largeurFenetre - 2 * retrait.width)
    readonly property real hauteurDisponible: Math.max(0, hauteurFenetre - hauteurCoin - 2 * retrait.height)

    function fermer(v) {
        valeur = v
        close()
    }

    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Centred in the room left below the window-buttons corner and inside the gaps.
    width: Math.min(implicitWidth, largeurDisponible)
    height: Math.min(implicitHeight, hauteurDisponible)
    x: retrait.width + (largeurDisponible - width) / 2
    y: hauteurCoin + retrait.height + (hauteurDisponible - height) / 2
    background: null

    T.Overlay.modal: Rectangle {
        color: dialogue.barriere
    }

    contentItem: TorvSalon {
        salon: dialogue.salon
        facteur: dialogue.facteur
        implicitWidth: chargeur.implicitWidth
        implicitHeight: chargeur.implicitHeight

        // Arrows and Tab move the focus among the dialog's elements.
        RacineDuFocus {
            anchors.fill: parent
            focus: true

            Loader {
                id: chargeur
                anchors.fill: parent
                focus: true
                sourceComponent: dialogue.contenu
                onLoaded: {
                    if (item.hasOwnProperty("dialogue"))
                        item.dialogue = dialogue
                }
            }
        }
    }

    onClosed: TorvCouches.terminer(dialogue, valeur)
}
