import QtQuick
import Quelso

// A whole row of skeleton tiles under its title, laid out exactly like a
// MediaRail (title within the page margins, 14 px, a band of the row's height
// starting at the left margin) so that real cards replace it without a shift.
Item {
    id: rangee

    property string titre
    property real hauteur: 168
    // A QueueDePlaques.
    property Component plaques: null
    property int nombre: 0

    readonly property real marge: Theme.page(Window.width > 0 ? Window.width : width)

    implicitHeight: colonne.implicitHeight
    Accessible.ignored: true

    Column {
        id: colonne
        width: rangee.width

        TorvSectionTitle {
            x: rangee.marge
            width: rangee.width - 2 * rangee.marge
            titre: rangee.titre
        }
        Item { width: 1; height: 14 }
        Item {
            objectName: "bandeDePlaques"
            width: rangee.width
            height: rangee.hauteur
            clip: true

            Loader {
                id: tuiles
                x: rangee.marge
                sourceComponent: rangee.plaques
                onLoaded: item.nombre = Qt.binding(function() { return rangee.nombre })
            }
        }
    }
}
