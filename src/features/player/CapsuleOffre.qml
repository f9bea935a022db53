import QtQuick
import Quelso

// The player's frosted capsule: glass over the video around a box `hauteur`
// high with an optional white outline and fill; a circle of that diameter when
// `rond`, else a stadium as wide as its child plus `retrait` on each side.
//   CapsuleOffre { hauteur: 32; retrait: 12; fondParDefaut: vise; Text { text: "1080p" } }
Item {
    id: capsule

    property real hauteur: 32
    property real retrait: 0
    // Opacity of the white 1-pixel outline; 0 for none.
    property real bordure: 0
    // The fill, else 0x1EFFFFFF when `fondParDefaut`, else none.
    property color couleur: "transparent"
    property bool avecCouleur: false
    property bool fondParDefaut: false
    property bool rond: false
    property real largeurMin: 0
    default property alias contenu: porteur.data

    readonly property Item enfant: porteur.children.length > 0 ? porteur.children[0] : null

    implicitHeight: hauteur
    implicitWidth: rond ? hauteur
                        : Math.max(largeurMin, (enfant ? enfant.implicitWidth : 0) + 2 * retrait)
    width: implicitWidth
    height: implicitHeight

    VerreGivre {
        anchors.fill: parent
        rayon: Math.min(999, capsule.height / 2)
        pose: PoseDuVerre.video
    }

    Rectangle {
        objectName: "fond"
        anchors.fill: parent
        radius: height / 2
        antialiasing: true
        color: capsule.avecCouleur ? capsule.couleur : capsule.fondParDefaut ? "#1EFFFFFF" : "transparent"
        border.width: 1
        border.color: capsule.bordure > 0 ? Qt.rgba(1, 1, 1, Math.min(1, capsule.bordure)) : "transparent"
    }

    Item {
        id: porteur
        anchors.centerIn: parent
        width: capsule.enfant ? capsule.enfant.implicitWidth : 0
        height: capsule.enfant ? capsule.enfant.implicitHeight : 0
    }
}
