import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// Draws its content plainly down to `fraction` of its height (the cut
// snapped to a device pixel), then fading to transparent at the bottom, so
// the backdrop dissolves into whatever lies behind the hero.
//   DissolutionDuHeros { fraction: 0.8; TorvImage { anchors.fill: parent } }
Item {
    id: dissolution

    property real fraction: 0.8
    default property alias contenu: porteur.data
    readonly property real dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property real coupe: ReglesPleinCadre.coupe(fraction, height, dpr)

    Item {
        id: porteur
        objectName: "porteurDissous"
        anchors.fill: parent
        layer.enabled: dissolution.height > 0
        layer.effect: OpacityMask {
            maskSource: masque
        }
    }
    // Opaque down to the cut, then a vertical fade to transparent.
    Item {
        id: masque
        anchors.fill: parent
        visible: false
        layer.enabled: true
        Rectangle {
            width: parent.width
            height: dissolution.coupe
            color: "black"
        }
        Rectangle {
            y: dissolution.coupe
            width: parent.width
            height: Math.max(0, parent.height - dissolution.coupe)
            gradient: Gradient {
                GradientStop { position: 0; color: "black" }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }
}
