import QtQuick
import Quelso

// The top veil: fades in as the hero scrolls away (full from D = max(60,
// hero height / 2)) and paints the page background over the content under
// the shell's top bar. Nothing under the television rail.
Item {
    id: voile

    property Flickable defilement: null
    property real hauteurDuHeros: 0
    property RefletDeCouleur reflet: null
    property real hauteurPage: 0
    // The shell's top inset of page content.
    property real retraitHaut: 78
    property bool railPose: false

    readonly property real offset: defilement ? defilement.contentY - defilement.originY : 0
    readonly property real t: ReglesPleinCadre.forceDuVoileHaut(offset, hauteurDuHeros)
    readonly property real bande: ReglesPleinCadre.basOpaque(retraitHaut)
    readonly property real dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1

    visible: !railPose
    height: bande + 18

    PeintreDuVoile {
        id: peintre
        objectName: "peintreDuVoileHaut"
        anchors.fill: parent
        visible: voile.t > 0
        notificateur: voile.reflet ? voile.reflet.notificateur : null
        force: voile.reflet ? voile.reflet.force : 0.84
        debutDuFondu: voile.reflet ? voile.reflet.debutDuFondu : 0.4
        hauteurPage: voile.hauteurPage
        decalage: ReglesPleinCadre.decalage(voile.offset, voile.hauteurPage, voile.dpr)
        bande: voile.bande
        plume: 18
        bas: false
        intensite: voile.t
        // While drawn, the veil takes every pointer event that falls on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (roue) => roue.accepted = true
        }
    }
    BandeQuiProtege {
        objectName: "gardeDuHaut"
        width: parent.width
        height: voile.bande
        active: voile.t >= 0.5
        cible: voile.defilement
    }
}
