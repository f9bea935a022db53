import QtQuick
import Quelso

// Wide settings windows: the section list in a 220 px column, 48 px, then the page.
Item {
    id: deux
    property string route
    property real marge: 0
    property real haut: 0
    // Where the page content goes.
    readonly property alias zone: droite
    readonly property alias defilement: liste

    Flickable {
        id: cote
        x: deux.marge
        width: 220
        height: deux.height
        contentHeight: rubriques.height
        topMargin: deux.haut + 20
        bottomMargin: 48
        contentY: -topMargin
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        RubriquesDesReglages {
            id: rubriques
            route: deux.route
        }
    }

    Flickable {
        id: liste
        objectName: "listeDeLaPage"
        x: cote.x + cote.width + 48
        width: deux.width - x - deux.marge
        height: deux.height
        contentHeight: droite.height
        topMargin: deux.haut + 26
        bottomMargin: 56
        contentY: -topMargin
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: droite
            width: liste.width
        }
    }
}
