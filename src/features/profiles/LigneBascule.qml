import QtQuick
import Quelso

// A pressable row with the settings switch: pressing the row asks for the
// opposite value, the switch for its new one.
TorvFocusable {
    id: ligne

    property string titre
    property string sousTitre
    property bool valeur
    property real k: 1
    signal change(bool voulu)

    zoom: false
    rayon: 10
    onActive: change(!valeur)

    Rectangle {
        implicitWidth: 300
        implicitHeight: Math.max(44 * ligne.k, textes.implicitHeight + 20 * ligne.k)
        width: ligne.width - 6
        radius: 10
        color: zone.containsMouse ? "#14F4F2F8" : "transparent"

        MouseArea {
            id: zone
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: ligne.change(!ligne.valeur)
        }
        Column {
            id: textes
            anchors.left: parent.left
            anchors.leftMargin: 8 * ligne.k
            anchors.right: bascule.left
            anchors.rightMargin: 8 * ligne.k
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2 * ligne.k
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: ligne.titre
                font.family: "Outfit"
                font.pixelSize: 14.5 * ligne.k
                font.weight: Font.DemiBold
                color: "#F4F2F8"
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: ligne.sousTitre
                font.family: "Outfit"
                font.pixelSize: 12.5 * ligne.k
                color: "#A9A3B8"
            }
        }
        SettingsSwitch {
            id: bascule
            objectName: "basculeDeLigne"
            anchors.right: parent.right
            anchors.rightMargin: 4 * ligne.k
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            value: ligne.valeur
            onBascule: v => ligne.change(v)
        }
    }
}
