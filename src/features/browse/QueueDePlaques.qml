import QtQuick
import Quelso

// A line of skeleton tiles standing for cards not built yet: each tile after
// the first comes after the gap, each is preceded by the lead-in when there is
// one (the rank numeral's place in a top-ten row), below the top offset.
// Tiles cost almost nothing: no focus, no accessibility, no pointer.
Item {
    id: queue

    property int nombre: 0
    property real largeurTuile: 150
    property real hauteurTuile: 225
    property real ecart: 12
    property real decalageHaut: 0
    property real avance: 0

    implicitWidth: nombre > 0 ? nombre * (largeurTuile + Math.max(avance, 0)) + (nombre - 1) * ecart : 0
    implicitHeight: nombre > 0 ? decalageHaut + hauteurTuile : decalageHaut
    enabled: false
    activeFocusOnTab: false
    Accessible.ignored: true

    Row {
        y: queue.decalageHaut
        spacing: queue.ecart

        Repeater {
            model: queue.nombre > 0 ? queue.nombre : 0

            Item {
                width: queue.largeurTuile + Math.max(queue.avance, 0)
                height: queue.hauteurTuile

                TorvSkeleton {
                    objectName: "tuile"
                    x: Math.max(queue.avance, 0)
                    width: queue.largeurTuile
                    height: queue.hauteurTuile
                    rayon: 12
                }
            }
        }
    }
}
