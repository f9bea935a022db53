import QtQuick
import Quelso

// The curtain over a masked episode's picture: the hatching, drawn once on
// its own layer, and a lock in the middle.
Item {
    objectName: "rideau"
    RideauPainter {
        objectName: "hachures"
        anchors.fill: parent
    }
    IconeRonde {
        anchors.centerIn: parent
        nom: "lock"
        taille: 22
        couleur: "#8C8699"
    }
}
