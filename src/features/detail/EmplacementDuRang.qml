import QtQuick
import Quelso

// One slot of a regular action line: its button and, unless it ends its line,
// the gap after it. Size changes slide the neighbours over 650 ms.
Item {
    id: emplacement

    property var cotes: KitDeFiche.cotesConstantes()
    property Item element: null
    property bool dernier: false
    readonly property bool vide: !element || element.rangVide === true
    readonly property real ecart: KitDeFiche.ecartDuRang(cotes)

    implicitWidth: vide ? 0 : element.implicitWidth + (dernier ? 0 : ecart)
    implicitHeight: vide ? 0 : element.implicitHeight
    width: implicitWidth
    height: implicitHeight
    clip: width < implicitWidth
    Behavior on width { NumberAnimation { duration: 650; easing.type: Easing.InOutSine } }

    onElementChanged: if (element) element.parent = emplacement
    Component.onCompleted: if (element) element.parent = emplacement
    // The button takes its natural width here, whatever width a compact
    // line gave it before the page widened.
    Binding {
        target: emplacement.element
        when: emplacement.element !== null && !emplacement.vide
        property: "width"
        value: emplacement.element ? emplacement.element.implicitWidth : 0
        restoreMode: Binding.RestoreNone
    }
    // Centred by its y rather than an anchor: an element handed from one slot
    // to another must not keep an anchor on a slot that is going away.
    Binding {
        target: emplacement.element
        when: emplacement.element !== null
        property: "y"
        value: emplacement.element ? (emplacement.height - emplacement.element.height) / 2 : 0
        restoreMode: Binding.RestoreNone
    }
}
