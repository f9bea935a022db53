import QtQuick
import Qt5Compat.GraphicalEffects

// What a picture shows while it loads: a still diagonal gradient from the
// raised surface to the canvas. It takes the space it is given (200 × 300 alone).
Item {
    implicitWidth: 200
    implicitHeight: 300

    LinearGradient {
        anchors.fill: parent
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: "#FF1C1A24" }
            GradientStop { position: 1; color: "#FF14131A" }
        }
    }
}
