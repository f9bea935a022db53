import QtQuick
import Quelso

// A rail while nothing is known: a title bar placeholder, then exactly four
// poster skeletons; it takes no focus and ignores the pointer.
Item {
    id: squelette

    property real marge: 48
    property real hauteurRail: 293
    property real largeurAffiche: 150
    readonly property real k: TorvSalon.facteur

    implicitHeight: visible ? 26 * k + 14 + hauteurRail : 0
    height: implicitHeight
    enabled: false
    activeFocusOnTab: false

    Item {
        id: ligneTitre
        x: squelette.marge
        width: squelette.width - 2 * squelette.marge
        height: 26 * squelette.k
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 160 * squelette.k
            height: 20 * squelette.k
            radius: 4
            color: "#1C1A24"
        }
    }
    Row {
        objectName: "affichesSquelettes"
        x: squelette.marge
        y: ligneTitre.height + 14
        height: squelette.hauteurRail
        spacing: 12
        Repeater {
            model: 4
            Item {
                width: squelette.largeurAffiche
                height: squelette.hauteurRail
                TorvSkeleton {
                    anchors.verticalCenter: parent.verticalCenter
                    width: squelette.largeurAffiche
                    height: 1.5 * squelette.largeurAffiche
                }
            }
        }
    }
}
