import QtQuick
import Quelso

// Keeps the system status bar readable over a scrolling page: black at 45 %
// down to the inset line, fading out 18 px below. Nothing without a top inset.
Item {
    id: voile

    property real inset: 0

    height: inset > 0 ? 18 + inset : 0
    enabled: false

    Rectangle {
        anchors.fill: parent
        visible: voile.inset > 0
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.45) }
            GradientStop { position: voile.inset / (18 + voile.inset); color: Qt.rgba(0, 0, 0, 0.45) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
