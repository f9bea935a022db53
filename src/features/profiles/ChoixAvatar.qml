import QtQuick
import Quelso

// The 16 avatars in a wrapping row; the selected one is lit. An avatar
// outside the list lights none. Keyboard and remote reach every square.
Flow {
    id: choix

    property var avatars: []
    property string selection
    property real k: 1
    signal choisi(string emoji)

    spacing: 8 * k

    Repeater {
        model: choix.avatars

        TorvFocusable {
            id: carre
            required property string modelData
            required property int index
            readonly property bool retenu: modelData === choix.selection
            objectName: "avatar" + index
            rayon: 10
            onActive: choix.choisi(modelData)

            Rectangle {
                implicitWidth: 44 * choix.k
                implicitHeight: 44 * choix.k
                radius: 10
                color: carre.retenu ? "#40F4F2F8" : "#1C1A24"
                border.width: carre.retenu ? 2 : 1
                border.color: carre.retenu ? "#F4F2F8" : "#2A2733"
                Behavior on color { ColorAnimation { duration: 140 } }
                Behavior on border.color { ColorAnimation { duration: 140 } }

                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: carre.modelData
                    font.family: "Noto Color Emoji"
                    font.pixelSize: 22 * choix.k
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: choix.choisi(carre.modelData)
                }
            }
        }
    }
}
