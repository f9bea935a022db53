import QtQuick
import Quelso

// A thin determinate bar: the fraction, clamped to 0..1, in the fill colour
// over the track, clipped to corners of radius 2.
//   TorvProgress { fraction: 0.4; hauteur: 3; piste: "#CC000000"; remplissage: TorvPalette.accent }
Rectangle {
    id: barre

    property real fraction: 0
    property real hauteur: 3
    property color piste: "#CC000000"
    property color remplissage: TorvPalette.accent

    implicitHeight: hauteur
    radius: 2
    color: piste
    clip: true

    Rectangle {
        objectName: "remplissage"
        width: barre.width * Composants.fraction(barre.fraction)
        height: parent.height
        radius: 2
        color: barre.remplissage
    }
}
