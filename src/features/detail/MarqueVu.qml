import QtQuick
import Quelso

// "Vu" with a check, in grey, after a watched episode's title.
Row {
    id: marque
    property var cotes: KitDeFiche.cotesConstantes()
    readonly property real s: cotes.echelle
    objectName: "marqueVu"
    spacing: 3.2 * s
    IconeRonde {
        anchors.verticalCenter: parent.verticalCenter
        nom: "check"
        taille: 9.6 * marque.s
        couleur: "#8C8699"
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: L10n.messages.detailWatched
        color: "#8C8699"
        font.family: "Outfit"
        font.pixelSize: Math.max(1, 9.6 * marque.s)
    }
}
