import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quelso

// A floating message bar near the bottom of the window, shown by
// TorvCouches for its duration; it takes no focus and no input.
Popup {
    id: barre

    property string texte
    property bool salon: false
    property real facteur: 1

    readonly property real largeurFenetre: T.Overlay.overlay ? T.Overlay.overlay.width : 0
    readonly property real hauteurFenetre: T.Overlay.overlay ? T.Overlay.overlay.height : 0

    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    width: Math.min(libelle.implicitWidth + 2 * 16, largeurFenetre - 2 * 16)
    height: libelle.implicitHeight + 2 * 14
    x: (largeurFenetre - width) / 2
    y: hauteurFenetre - height - 24

    background: Rectangle {
        color: TorvPalette.surface
        radius: TorvStyles.messageRayon
        border.width: 1
        border.color: TorvPalette.filet
    }

    contentItem: Item {
        clip: true
        Text {
            id: libelle
            objectName: "texteDuMessage"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, barre.largeurFenetre - 4 * 16)
            // Texts of providers and metadata: never read as markup.
            textFormat: Text.PlainText
            text: barre.texte
            wrapMode: Text.Wrap
            color: TorvPalette.texte
            font.family: "Outfit"
            font.pixelSize: TorvStyles.messageTexte * barre.facteur
        }
    }

    onClosed: TorvCouches.terminer(barre, undefined)
}
