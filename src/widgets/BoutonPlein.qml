import QtQuick
import Quelso

// The light stadium button of the live and guide pages: an optional icon
// and a word, filled or outlined, focusable, with the hand cursor.
TorvFocusable {
    id: bouton
    property string icone
    property string libelle
    property bool contour: false
    zoom: true
    rayon: 22
    width: rangee.width + 36
    height: 44
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: bouton.contour ? "transparent" : "#F4F2F8"
        border.width: bouton.contour ? 1 : 0
        border.color: "#D9D5E3"
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: bouton.active() }
        Row {
            id: rangee
            anchors.centerIn: parent
            spacing: 6
            IconeRonde {
                visible: bouton.icone !== ""
                anchors.verticalCenter: parent.verticalCenter
                nom: bouton.icone
                taille: 18
                couleur: bouton.contour ? "#F4F2F8" : "#0B0A0F"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: bouton.libelle
                font.family: "Outfit"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: bouton.contour ? "#F4F2F8" : "#0B0A0F"
            }
        }
    }
}
