import QtQuick
import Quelso

// The thin rule between the destinations and the actions.
Item {
    readonly property real k: TorvSalon.facteur

    width: 13 * k
    height: 20 * k

    Rectangle {
        anchors.centerIn: parent
        width: 1
        height: 20 * parent.k
        color: TorvPalette.separateur
    }
}
