import QtQuick
import Quelso

// The player's short notices at the top centre: shown while `message` is set,
// fading over 140 ms; the icon stays through the fade-out.
//   PiluleFlash { message: page.messageFlash; icone: page.iconeFlash; haut: page.hautDeLOsdCentre }
Item {
    id: flash
    property string message
    property string icone
    property real haut: 24 * k
    readonly property real k: TorvSalon.facteur
    property string dernierMessage

    onMessageChanged: if (message.length > 0) dernierMessage = message
    enabled: false
    opacity: message.length > 0 ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 140 } }

    Rectangle {
        objectName: "piluleFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        y: flash.haut
        width: rangee.implicitWidth + 32 * flash.k
        height: rangee.implicitHeight + 20 * flash.k
        radius: 10
        color: "#B3000000"
        border.width: 1
        border.color: "#FF2A2733"

        Row {
            id: rangee
            anchors.centerIn: parent
            spacing: 10 * flash.k
            IconeRonde {
                anchors.verticalCenter: parent.verticalCenter
                nom: flash.icone.length > 0 ? flash.icone : "live_tv"
                taille: 18 * flash.k
                couleur: "#FFF4F2F8"
            }
            Text {
                objectName: "texteFlash"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 420 * flash.k)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                text: flash.dernierMessage
                font.family: TorvSalon.texte.labelLarge.famille
                font.pixelSize: 13.5 * flash.k
                font.weight: 600
                color: "#FFF4F2F8"
            }
        }
    }
}
