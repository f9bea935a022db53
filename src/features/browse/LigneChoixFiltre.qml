import QtQuick
import Quelso

// One choice row of the sort and filter sheets: the label, and a check mark
// when it is the current choice.
//   LigneChoixFiltre { libelle: "4K"; selectionnee: true; autofocus: true; onTouchee: ... }
TorvFocusable {
    id: ligne

    property string libelle
    property bool selectionnee: false
    property real k: 1

    signal touchee()

    rayon: 10
    zoom: true
    implicitHeight: 44 + 6
    onActive: ligne.touchee()

    Accessible.role: Accessible.Button
    Accessible.name: ligne.libelle
    Accessible.checkable: true
    Accessible.checked: ligne.selectionnee

    Item {
        anchors.fill: parent
        Text {
            objectName: "libelle"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (coche.visible ? coche.width : 0)
            textFormat: Text.PlainText
            text: ligne.libelle
            maximumLineCount: 1
            elide: Text.ElideRight
            color: "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 13.5 * ligne.k)
            font.weight: ligne.selectionnee ? Font.DemiBold : Font.Medium
        }
        IconeRonde {
            id: coche
            objectName: "coche"
            visible: ligne.selectionnee
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            nom: "check"
            taille: 18
            couleur: "#F4F2F8"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ligne.touchee()
        }
    }
}
