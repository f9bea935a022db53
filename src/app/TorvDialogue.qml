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

    function fermer(v) {
        valeur = v
        close()
    }

    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: T.Overlay.overlay
    // Below the window-buttons corner.
    topMargin: hauteurCoin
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
