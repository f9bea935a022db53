import QtQuick
import Quelso

// The placeholder of a row whose data is still loading: a box of the row's
// height holding a line of skeleton tiles that starts at the page margin and is
// cut at the right edge. There are as many tiles as it takes to reach that edge.
//   RailReserve { hauteur: 150; largeurTuile: 104 * s; hauteurTuile: 57 * s; ecart: 12 * s + 6 }
Item {
    id: rail

    property real hauteur: 0
    property real largeurTuile: 0
    property real hauteurTuile: 0
    property real ecart: 0

    // The salon factor: the placeholder is laid out again when it changes.
    readonly property real k: TorvSalon.facteur
    readonly property real marge: Theme.page(Window.width > 0 ? Window.width : width)
    readonly property int nombre: ReglesDeSections.tuilesReservees(width, marge, largeurTuile, ecart)

    width: parent ? parent.width : 0
    implicitHeight: hauteur
    height: hauteur
    clip: true
    activeFocusOnTab: false
    Accessible.ignored: true

    QueueDePlaques {
        objectName: "plaquesReservees"
        x: rail.marge
        nombre: rail.nombre
        largeurTuile: rail.largeurTuile
        hauteurTuile: rail.hauteurTuile
        ecart: rail.ecart
        decalageHaut: 0
    }

    MarqueImage { id: marque; nom: "RailReserve" }
    onKChanged: marque.noter()
}
