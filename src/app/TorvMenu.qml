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
    property alias couches: conteneurCouches.data

    // Back folds the television rail away when it holds the focus.
    function replierLeRail() {
        return false
    }

    Item {
        id: conteneurPage
        anchors.fill: parent
        z: TorvCouches.contenu
    }

    Item {
        id: conteneurCouches
        anchors.fill: parent
        z: TorvCouches.coquille
    }

    DefilementDePage {
        page: menu.pageCourante
    }
}
