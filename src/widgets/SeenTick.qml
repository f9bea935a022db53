import QtQuick
import Quelso

// The tick of a seen poster.
Rectangle {
    width: 22
    height: 22
    radius: 11
    color: "#B80B0A0F"
    border.width: 1
    border.color: "#FF4A4655"

    IconeRonde {
        anchors.centerIn: parent
        nom: "check"
        taille: 14
        couleur: TorvPalette.texte
    }
}
