import QtQuick
import Quelso

// The placeholder of a record page's row while its cards are not built: as
// many plates as the width holds, at the row's height.
//   RailReserve { hauteur: h; gauche: marge; largeurTuile: 104 * s; hauteurTuile: 57 * s; ecart: 12 * s + 6 }
Item {
    id: reserve
    property real hauteur: 0
    property real gauche: 0
    property real largeurTuile: 100
    property real hauteurTuile: 60
    property real ecart: 12
    implicitHeight: hauteur
    clip: true
    Row {
        x: reserve.gauche
        spacing: reserve.ecart
        Repeater {
            model: ReglesDeSections.tuilesReservees(reserve.width, reserve.gauche, reserve.largeurTuile, reserve.ecart)
            Rectangle {
                width: reserve.largeurTuile
                height: reserve.hauteurTuile
                radius: 12
                color: "#16151B"
            }
        }
    }
}
