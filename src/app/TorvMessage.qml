import QtQuick
import QtQuick.Templates as T
import Quelso

// A floating message bar near the bottom of the window, shown by
// TorvCouches for its duration; it takes no focus and no input: a plain item
// above the window's overlay (not a pop-up, which would keep every press on
// its area), so a click on it reaches whatever lies under it — a form's
// buttons stay usable while it shows.
Item {
    id: barre

    property string texte
    property bool salon: false
    property real facteur: 1

    readonly property Item couche: T.Overlay.overlay
    readonly property real largeurFenetre: couche ? couche.width : 0
    readonly property real hauteurFenetre: couche ? couche.height : 0

    // The host opens every layer so; the bar shows once made, and the host
    // ends it itself when its time is up.
    function open() {}

    // Above the pages; among the pop-ups in the order they open, as one of them.
    Component.onCompleted: if (couche) parent = couche
    width: Math.min(libelle.implicitWidth + 2 * 16, largeurFenetre - 2 * 16)
    height: libelle.implicitHeight + 2 * 14
    x: (largeurFenetre - width) / 2
    y: hauteurFenetre - height - 24

    Rectangle {
        anchors.fill: parent
        color: TorvPalette.surface
        radius: TorvStyles.messageRayon
        border.width: 1
        border.color: TorvPalette.filet
    }

    Item {
        anchors.fill: parent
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
}
