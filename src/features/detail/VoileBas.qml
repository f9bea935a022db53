import QtQuick
import Quelso

// The bottom veil over the system's bottom inset: the page background at full
// strength over the inset and 8 px more, fading out 26 px above. Nothing
// without a bottom inset or under the television rail.
Item {
    id: voile

    property RefletDeCouleur reflet: null
    property real hauteurPage: 0
    property Flickable defilement: null
    property real insetBas: 0
    property bool railPose: false

    readonly property real offset: defilement ? defilement.contentY - defilement.originY : 0
    readonly property real bande: ReglesPleinCadre.hauteurOpaqueDuBas(insetBas)
    readonly property real dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1

    visible: insetBas > 0 && !railPose
    height: visible ? bande + 26 : 0

    PeintreDuVoile {
        objectName: "peintreDuVoileBas"
        anchors.fill: parent
        enabled: false
        notificateur: voile.reflet ? voile.reflet.notificateur : null
        force: voile.reflet ? voile.reflet.force : 0.84
        debutDuFondu: voile.reflet ? voile.reflet.debutDuFondu : 0.4
        hauteurPage: voile.hauteurPage
        decalage: voile.hauteurPage - (voile.bande + 26)
                  + ReglesPleinCadre.decalage(voile.offset, voile.hauteurPage, voile.dpr)
        bande: voile.bande
        plume: 26
        bas: true
        intensite: 1
    }
    BandeQuiProtege {
        objectName: "gardeDuBas"
        anchors.bottom: parent.bottom
        width: parent.width
        height: voile.bande
        active: true
        cible: voile.defilement
    }
}
