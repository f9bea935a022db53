import QtQuick
import Quelso

// A circle of 76k + 4k around its centred child, with a 2k ring that is
// light while the tile is hovered and dark otherwise.
Item {
    id: medaillon

    property real k: 1
    property bool clair: false
    default property alias enfant: centre.data

    implicitWidth: 80 * k
    implicitHeight: 80 * k
    scale: clair ? 1.06 : 1
    Behavior on scale {
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#1C1A24"
        border.width: 2 * medaillon.k
        border.color: medaillon.clair ? "#F4F2F8" : "#2A2733"
    }
    Item {
        id: centre
        anchors.centerIn: parent
        width: 76 * medaillon.k
        height: 76 * medaillon.k
    }
}
