import QtQuick

// What a picture shows while it loads: a still diagonal gradient from the
// raised surface to the canvas. It takes the space it is given (200 × 300 alone).
// The gradient is one rectangle, turned along the box's diagonal and clipped
// by the box: it draws in the frame's own pass, where a gradient effect would
// draw its colours off screen first (one pass more per card, costly on a
// software renderer). With `rayon`, the same gradient is drawn by a shader
// that rounds the corners itself, so that a rounded box needs no mask.
Item {
    id: squelette
    property real rayon: 0
    implicitWidth: 200
    implicitHeight: 300
    clip: rayon <= 0

    readonly property color debut: "#FF1C1A24"
    readonly property color fin: "#FF14131A"

    Rectangle {
        visible: squelette.rayon <= 0
        // Its side is the box's diagonal, so it covers the box at any angle;
        // the ends of its gradient fall on the top-left and bottom-right corners.
        readonly property real diagonale: Math.sqrt(squelette.width * squelette.width
                                                    + squelette.height * squelette.height)
        x: (squelette.width - diagonale) / 2
        y: (squelette.height - diagonale) / 2
        width: diagonale
        height: diagonale
        rotation: Math.atan2(squelette.height, squelette.width) * 180 / Math.PI
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: squelette.debut }
            GradientStop { position: 1; color: squelette.fin }
        }
    }

    Loader {
        anchors.fill: parent
        active: squelette.rayon > 0
        sourceComponent: ShaderEffect {
            property color debut: squelette.debut
            property color fin: squelette.fin
            property size taille: Qt.size(width, height)
            property real rayon: squelette.rayon
            fragmentShader: "qrc:/qt/qml/Quelso/shaders/squelette.frag.qsb"
        }
    }
}
