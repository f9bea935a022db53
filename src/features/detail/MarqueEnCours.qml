import QtQuick
import Quelso

// "En cours" after a violet dot, for an episode started and not finished.
Row {
    id: marque
    property var cotes: KitDeFiche.cotesConstantes()
    readonly property real s: cotes.echelle
    objectName: "marqueEnCours"
    spacing: 4.8 * s
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 5
        height: 5
        radius: 2.5
        color: "#9B7BFF"
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: L10n.messages.detailInProgress
        color: "#D9D5E3"
        font.family: "Outfit"
        font.pixelSize: Math.max(1, 9.6 * marque.s)
    }
}
