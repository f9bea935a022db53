import QtQuick
import Quelso

// The chrome: the timeline edge while the chrome shows, or the subtitle-offset
// band in its place while the band is open. Under a fade the band slides in
// from just below its place on the chrome's curve, and back out with it.
//   HabillageLecteur { montre: page.chromeMontre; rive: riveDuLecteur; decalage: page.decalage
//                      bande: bandeDecalage; onSurPoseDuDecalage: (s) => page.poserDecalage(s) }
Item {
    id: habillage

    // The ready-built timeline edge.
    property Component rive
    property bool montre
    // The offset band's state; the band shows while it is open.
    property etatDuDecalage decalage
    // The offset band, built from `decalage` (it reads `etat`); what the
    // viewer does on it comes out through the signals below.
    property Component bande

    signal surPoseDuDecalage(real secondes)
    signal surRemiseAZeroDuDecalage()
    signal surFermetureDuDecalage()

    readonly property bool bandeOuverte: decalage.ouvert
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

    Connections {
        target: bande.item
        ignoreUnknownSignals: true
        function onSurPose(secondes) { habillage.surPoseDuDecalage(secondes) }
        function onSurRemiseAZero() { habillage.surRemiseAZeroDuDecalage() }
        function onSurFermeture() { habillage.surFermetureDuDecalage() }
    }
}
