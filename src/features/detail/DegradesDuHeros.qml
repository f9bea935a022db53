import QtQuick
import Quelso

// The gradients over the backdrop, in order: the left one darkening the text
// column (wide layouts), then the bottom one. Not reacting to the pointer.
//   DegradesDuHeros { anchors.fill: parent; plan: p; cotes: c }
Item {
    id: degrades

    property var plan
    property var cotes: KitDeFiche.cotesConstantes()
    readonly property var liste: plan ? ReglesPleinCadre.degrades(plan, cotes) : []
    readonly property var gauche: liste.length === 2 ? liste[0] : null
    readonly property var bas: liste.length > 0 ? liste[liste.length - 1] : null

    enabled: false

    // Up to five stops; a list with fewer repeats its last one.
    function arret(d, i) { return d ? d.arrets[Math.min(i, d.arrets.length - 1)] : 0 }
    function teinte(d, i) {
        return Qt.rgba(11 / 255, 10 / 255, 15 / 255, d ? d.opacites[Math.min(i, d.opacites.length - 1)] : 0)
    }

    Rectangle {
        objectName: "degradeGauche"
        anchors.fill: parent
        visible: degrades.gauche !== null
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: degrades.arret(degrades.gauche, 0); color: degrades.teinte(degrades.gauche, 0) }
            GradientStop { position: degrades.arret(degrades.gauche, 1); color: degrades.teinte(degrades.gauche, 1) }
            GradientStop { position: degrades.arret(degrades.gauche, 2); color: degrades.teinte(degrades.gauche, 2) }
        }
    }
    Rectangle {
        objectName: "degradeBas"
        anchors.fill: parent
        visible: degrades.bas !== null
        gradient: Gradient {
            GradientStop { position: degrades.arret(degrades.bas, 0); color: degrades.teinte(degrades.bas, 0) }
            GradientStop { position: degrades.arret(degrades.bas, 1); color: degrades.teinte(degrades.bas, 1) }
            GradientStop { position: degrades.arret(degrades.bas, 2); color: degrades.teinte(degrades.bas, 2) }
            GradientStop { position: degrades.arret(degrades.bas, 3); color: degrades.teinte(degrades.bas, 3) }
            GradientStop { position: degrades.arret(degrades.bas, 4); color: degrades.teinte(degrades.bas, 4) }
        }
    }
}
