import QtQuick
import Quelso

// The player's focus ring: while `actif`, a ring 4 pixels outside the child on
// every side (a circle when `cercle`, else a stadium), over it and ignoring the
// pointer. A television gets a wider ring with a narrower gap. Not scaled.
//   AnneauDuLecteur { actif: vise; Rectangle { width: 80; height: 32; radius: 16 } }
Item {
    id: anneau

    property bool actif
    property bool cercle
    default property alias contenu: porteur.data

    readonly property Item enfant: porteur.children.length > 0 ? porteur.children[0] : null
    readonly property real epaisseur: Televiseur.actif ? 3 : 2

    implicitWidth: enfant ? enfant.width : 0
    implicitHeight: enfant ? enfant.height : 0
    width: implicitWidth
    height: implicitHeight

    Item {
        id: porteur
        anchors.fill: parent
    }

    Rectangle {
        objectName: "anneau"
        visible: anneau.actif
        enabled: false
        anchors.centerIn: parent
        width: (anneau.cercle ? Math.max(anneau.width, anneau.height) : anneau.width) + 8
        height: (anneau.cercle ? Math.max(anneau.width, anneau.height) : anneau.height) + 8
        radius: height / 2
        color: "transparent"
        border.width: anneau.epaisseur
        border.color: "#BAA0FF"
        antialiasing: true
    }
}
