import QtQuick
import Quelso

// The channel-number box at the top right: the digits typed so far, or the
// unknown-channel notice with its red border, which shakes once sideways.
//   ZapOsd { chiffres: page.zapChiffres; inconnue: page.zapInconnue; k: page.k }
Item {
    id: osd

    property string chiffres
    property bool inconnue: false
    property real k: 1

    implicitWidth: boite.width
    implicitHeight: boite.height

    // Progress of the shake, 0 to 1.
    property real secousse: 1
    onInconnueChanged: if (inconnue) { secousse = 0; tremblement.restart() }
    NumberAnimation { id: tremblement; target: osd; property: "secousse"; from: 0; to: 1; duration: 420 }

    Rectangle {
        id: boite
        objectName: "boiteDuZap"
        x: Math.sin(5 * Math.PI * osd.secousse) * 7 * osd.k * (1 - osd.secousse)
        width: contenu.implicitWidth + 40 * osd.k
        height: contenu.implicitHeight + 20 * osd.k
        radius: 10
        color: Qt.rgba(0.04, 0.04, 0.06, 0.78)
        border.width: 1
        border.color: osd.inconnue ? Qt.rgba(1, 0.42, 0.42, 0.7) : Qt.rgba(1, 1, 1, 0.14)

        Text {
            id: contenu
            objectName: "texteDuZap"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: osd.inconnue ? L10n.messages.playerUnknownChannel : osd.chiffres
            color: osd.inconnue ? "#FF6B6B" : "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, (osd.inconnue ? 15 : 34) * osd.k)
            font.weight: osd.inconnue ? Font.Normal : Font.DemiBold
            font.letterSpacing: osd.inconnue ? 0.2 : 2
        }
    }
}
