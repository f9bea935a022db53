import QtQuick
import Quelso

// The buffering spinner: shown only while the engine buffers and plays, the
// curtain is down, and the position has not moved for 700 ms.
Item {
    id: attente

    property bool enAttente
    property real position
    property bool joue
    property bool rideau
    property real taille: 46

    property bool bouge: false
    readonly property bool montree: enAttente && !bouge && !rideau && joue

    implicitWidth: montree ? taille : 0
    implicitHeight: montree ? taille : 0
    enabled: false

    onPositionChanged: {
        bouge = true
        minuteur.restart()
    }

    Timer {
        id: minuteur
        interval: 700
        onTriggered: attente.bouge = false
    }

    Loader {
        objectName: "roue"
        anchors.centerIn: parent
        active: attente.montree
        sourceComponent: TorvRoue { cote: attente.taille }
    }
}
