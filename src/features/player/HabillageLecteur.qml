import QtQuick
import Quelso

// The chrome: the timeline edge while the chrome shows, or the subtitle-offset
// band in its place while the band is open. Under a fade the band slides in
// from just below its place on the chrome's curve, and back out with it.
//   HabillageLecteur { montre: page.chromeMontre; rive: riveDuLecteur; decalage: page.etatDecalage
//                      bande: bandeDecalage }
Item {
    id: habillage

    // The ready-built timeline edge.
    property Component rive
    property bool montre
    // The offset band's state ({ secondes, langue, aide, remisAZero, poser, remettreAZero, fermer }),
    // null while the band is closed.
    property var decalage: null
    // The offset band, built from `decalage` (it reads `etat`).
    property Component bande

    readonly property bool bandeOuverte: decalage !== null && decalage !== undefined
    readonly property bool avecCourbe: ApparitionDeLHabillage.presente
    readonly property real courbe: ApparitionDeLHabillage.courbe

    Loader {
        objectName: "rive"
        anchors.fill: parent
        active: !habillage.bandeOuverte && habillage.montre && habillage.rive !== null
        sourceComponent: habillage.rive
    }

    Loader {
        id: bande
        objectName: "bande"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: habillage.bandeOuverte && habillage.bande !== null
        sourceComponent: habillage.bande
        onLoaded: if (item.hasOwnProperty("etat")) item.etat = Qt.binding(function() { return habillage.decalage })
        transform: Translate {
            y: habillage.avecCourbe ? (1 - habillage.courbe) * 1.15 * bande.height : 0
        }
    }
}
