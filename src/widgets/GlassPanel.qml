import QtQuick
import Quelso

// The plain panel of the onboarding steps: the child with an inset on the
// canvas colour, a hairline border, corners of radius 20.
//   GlassPanel { marge: 24; Column { ... } }
Rectangle {
    id: panneau

    default property alias contenu: interieur.data
    property real marge: 24

    implicitWidth: (interieur.children.length > 0 ? interieur.children[0].implicitWidth : 0) + 2 * marge
    implicitHeight: (interieur.children.length > 0 ? interieur.children[0].implicitHeight : 0) + 2 * marge
    color: TorvPalette.toile
    border.width: 1
    border.color: TorvPalette.filet
    radius: 20
    clip: true

    Item {
        id: interieur
        anchors.fill: parent
        anchors.margins: panneau.marge
    }
}
