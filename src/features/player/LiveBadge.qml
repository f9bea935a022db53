import QtQuick
import Quelso

// "EN DIRECT" / "LIVE" with its red dot, as the curtain of a channel shows it.
Rectangle {
    id: badge
    readonly property real k: TorvSalon.facteur

    implicitWidth: rangee.implicitWidth + 20 * k
    implicitHeight: rangee.implicitHeight + 10 * k
    radius: 6
    color: Qt.rgba(1, 0x6B / 255, 0x6B / 255, 0.18)
    border.width: 1
    border.color: Qt.rgba(1, 0x6B / 255, 0x6B / 255, 0.5)

    Row {
        id: rangee
        anchors.centerIn: parent
        spacing: 6 * badge.k
        IconeRonde {
            anchors.verticalCenter: parent.verticalCenter
            nom: "circle"
            taille: 8 * badge.k
            couleur: "#FFFF6B6B"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: L10n.messages.playerLiveBadge
            font.family: TorvSalon.texte.labelLarge.famille
            font.pixelSize: 11.5 * badge.k
            font.weight: 600
            font.letterSpacing: 1.2
            color: "#FFF4F2F8"
        }
    }
}
