import QtQuick
import Quelso

// Placeholder of a screen that has not come yet: its name, its location and
// the arguments its route would give it.
Item {
    id: page

    property string ecran
    property var etatDeRoute
    property var arguments: ({})
    property bool dansLeShell: true

    function texteDe(valeur) {
        if (valeur === null || valeur === undefined)
            return "—"
        return String(valeur)
    }

    TorvCaptionBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: !page.dansLeShell
    }

    Column {
        x: 48
        y: 96
        width: parent.width - 96
        spacing: 8

        Text {
            objectName: "nomDeLEcran"
            text: page.ecran
            font.family: "Outfit"
            font.pixelSize: 28
            font.weight: Font.Medium
            color: TorvPalette.texte
        }
        Text {
            objectName: "emplacement"
            text: page.etatDeRoute ? page.etatDeRoute.uri : ""
            font.family: "Outfit"
            font.pixelSize: 16
            color: TorvPalette.texteSecondaire
        }
        Repeater {
            model: Object.keys(page.arguments)

            Text {
                required property var modelData
                text: modelData + " : " + page.texteDe(page.arguments[modelData])
                font.family: "Outfit"
                font.pixelSize: 15
                color: TorvPalette.texteDoux
            }
        }
    }
}
