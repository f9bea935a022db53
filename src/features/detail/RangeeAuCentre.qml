import QtQuick
import Quelso

// One centred action line of the compact layout: play and list share the
// width by weights, the round button keeps its size, and the trailer widens
// in over 650 ms when it arrives (revealed from the left, not squeezed).
Item {
    id: rangee

    property var cotes: KitDeFiche.cotesConstantes()
    property var plan: ({ lignes: [], places: [], largeurs: {}, ecart: 0 })
    property var ligne: []
    // The slot's element for a place name.
    property var elementDe: function(place) { return null }
    readonly property real ecart: plan.ecart
    readonly property bool avecBande: {
        const i = ligne.indexOf("bandeAnnonce")
        if (i < 0)
            return false
        const e = elementDe("bandeAnnonce")
        return e !== null && e !== undefined && e.rangVide !== true
    }
    property real t: avecBande ? 1 : 0
    property bool premiere: true
    Behavior on t { enabled: !rangee.premiere; NumberAnimation { duration: 650; easing.type: Easing.InOutSine } }
    Component.onCompleted: premiere = false

    readonly property var cases: {
        const vides = ligne.map(function(p) {
            const e = elementDe(p)
            return !e || e.rangVide === true || e.reservee === true
        })
        return KitDeFiche.auCentre(ligne, vides, width, t, ecart, KitDeFiche.hauteurDuRang(cotes))
    }

    Repeater {
        model: rangee.ligne.length
        Item {
            id: boite
            required property int index
            readonly property var c: rangee.cases[index] || ({ dessinee: false, x: 0, largeur: 0, visible: 0 })
            readonly property Item element: rangee.elementDe(rangee.ligne[index])
            visible: c.dessinee
            x: c.x
            width: c.visible
            height: rangee.height
            clip: c.largeur > c.visible
            onElementChanged: if (element && element.rangVide !== true) element.parent = boite
            Component.onCompleted: if (element && element.rangVide !== true) element.parent = boite
            Binding {
                target: boite.element
                when: boite.element !== null && boite.element.rangVide !== true && rangee.ligne[boite.index] !== "rond"
                property: "width"
                value: boite.c.largeur
                // Nothing written back when the line lets go: the regular
                // slot that takes the button over sets its width.
                restoreMode: Binding.RestoreNone
            }
            // Centred by its y rather than an anchor: a button handed over to
            // the regular line must not keep an anchor on this box.
            Binding {
                target: boite.element
                when: boite.element !== null && boite.element.rangVide !== true
                property: "y"
                value: boite.element ? (boite.height - boite.element.height) / 2 : 0
                restoreMode: Binding.RestoreNone
            }
        }
    }
}
