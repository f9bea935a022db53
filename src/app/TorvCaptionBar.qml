import QtQuick
import Quelso

// A 38-high strip across the top of a page outside the shell (launch screen,
// crash screen, onboarding, profile gate): dragging it moves the window,
// except under the window-buttons corner on the right.
Item {
    id: barre

    property color couleur: "transparent"

    implicitHeight: 38
    height: 38

    Rectangle {
        anchors.fill: parent
        color: barre.couleur
    }

    ZoneDeDeplacement {
        objectName: "zoneDeDeplacement"
        anchors.fill: parent
        anchors.rightMargin: barre.TorvCoinFenetre.largeur
    }
}
