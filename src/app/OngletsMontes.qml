import QtQuick
import Quelso

// Stand-in for the kept-alive tabs: one navigator per branch of the shell,
// built on the branch's first visit and kept alive while another is shown.
FocusScope {
    id: onglets

    property var gardes: [0, 1, 2, 3, 4]
    readonly property int actif: TorvRouteur.brancheCourante
    readonly property Item pageCourante: {
        const n = navigateurs.count // re-read once the navigators exist
        const navigateur = n > 0 && actif >= 0 ? navigateurs.itemAt(actif) : null
        return navigateur ? navigateur.pageDuSommet : null
    }

    Repeater {
        id: navigateurs
        model: 6

        TorvNavigateur {
            objectName: "branche" + index
            anchors.fill: parent
            place: index
            visible: index === onglets.actif
            focus: index === onglets.actif
            Parcours.descendantsParcourables: visible
        }
    }
}
