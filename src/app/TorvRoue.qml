import QtQuick
import Quelso

// The brand spinner: a 261° arc turning clockwise once every 1150 ms.
//   TorvRoue { cote: 48 }
PeintreRoueElement {
    id: roue

    property real cote: 48

    width: cote
    height: cote

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1150
        loops: Animation.Infinite
        running: roue.visible
    }
}
