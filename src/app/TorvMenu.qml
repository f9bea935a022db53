import QtQuick
import Quelso

// Stand-in for the menu (bar, split bar or television rail), which lays the
// page out under the shell's own layers. It already follows the shown page's
// main list for the scroll memory; the bar and the rail themselves come later.
FocusScope {
    id: menu

    property var overscan
    property real haut: 0
    property real reserveDroite: 0
    property bool rail: false
    property bool focusGuide: false
    property bool clavier: false
    property real hauteurPage: 0
    property bool scindee: false
    property real insetBas: 0
    property Item pageCourante: null

    default property alias page: conteneurPage.data
    // The shell's further layers, each saying its layer kind (TorvPile.couche).
    property list<Item> couches

    // Back folds the television rail away when it holds the focus.
    function replierLeRail() {
        return false
    }

    // The page content, then the shell's layers in their order, stacked by
    // their layer kinds (the bar or the rail will join them as chrome).
    TorvPile {
        id: pile
        objectName: "pileDuShell"
        anchors.fill: parent
        etages: {
            const liste = [conteneurPage]
            for (let i = 0; i < menu.couches.length; ++i)
                liste.push(menu.couches[i])
            return liste
        }

        Item {
            id: conteneurPage
            objectName: "contenuDuShell"
            anchors.fill: parent
            TorvPile.couche: TorvCouches.contenu
        }
    }

    DefilementDePage {
        page: menu.pageCourante
    }
}
