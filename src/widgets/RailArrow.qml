import QtQuick
import Quelso

// A rail's side arrow: shown while the pointer is over the rail and the rail can
// scroll that way, fading in 140 ms; hidden, it lets the pointer through.
Rectangle {
    id: fleche

    property bool gauche: false
    property bool survol: false
    property bool possible: false
    signal cliquee()

    readonly property bool montree: survol && possible

    width: 40
    height: 40
    radius: 20
    color: "#B3000000"
    border.width: 1
    border.color: TorvPalette.separateur
    opacity: montree ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }

    IconeRonde {
        anchors.centerIn: parent
        nom: fleche.gauche ? "chevron_left" : "chevron_right"
        taille: 26
        couleur: TorvPalette.texte
    }
    MouseArea {
        anchors.fill: parent
        enabled: fleche.montree
        cursorShape: Qt.PointingHandCursor
        onClicked: fleche.cliquee()
    }
}
