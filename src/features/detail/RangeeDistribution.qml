import QtQuick
import Quelso

// The cast row: collapsed, the first ten people in a sideways list inset by the
// side margins; expanded, everyone wrapped inside them. The row itself never
// takes the focus: written paths aim at it to reach its top-left card.
//   RangeeDistribution { cotes: c; personnes: [{ nom, photo, role }]; action: function(nom) {…} }
Item {
    id: rangee

    property var cotes: KitDeFiche.cotesConstantes()
    property var personnes: []
    property bool deplie: false
    property var action: null

    readonly property real s: cotes.echelle
    readonly property real hauteurCarte: ReglesDeSections.hauteurDistribution(cotes)
    readonly property var montrees: deplie ? personnes : personnes.slice(0, 10)

    Parcours.groupe: true
    Parcours.saute: true
    width: parent ? parent.width : cotes.largeur
    implicitHeight: deplie ? bloc.implicitHeight : hauteurCarte

    ListView {
        id: liste
        objectName: "listeDistribution"
        visible: !rangee.deplie
        anchors.left: parent.left
        anchors.right: parent.right
        height: rangee.hauteurCarte
        orientation: ListView.Horizontal
        // Arrows belong to the focus traversal, not to the list's current item.
        keyNavigationEnabled: false
        clip: false
        spacing: 12 * rangee.s
        leftMargin: rangee.cotes.marge
        rightMargin: rangee.cotes.marge
        boundsBehavior: Flickable.StopAtBounds
        model: rangee.deplie ? [] : rangee.montrees
        delegate: Item {
            id: membre
            required property var modelData
            required property int index
            width: 104 * rangee.s + 6
            height: rangee.hauteurCarte
            CartePersonne {
                objectName: "personne" + membre.index
                cotes: rangee.cotes
                personne: membre.modelData
                action: function() { if (rangee.action) rangee.action(membre.modelData.nom) }
                onActiveFocusChanged: if (activeFocus) liste.positionViewAtIndex(membre.index, ListView.Contain)
            }
        }
    }

    Flow {
        id: bloc
        visible: rangee.deplie
        x: rangee.cotes.marge
        width: rangee.cotes.largeurUtile
        spacing: 12 * rangee.s
        Repeater {
            model: rangee.deplie ? rangee.montrees : []
            // Lines stand 14 s apart, cards 12 s: each slot carries the 2 s more below.
            Item {
                required property var modelData
                required property int index
                width: carteDepliee.width
                height: carteDepliee.height + 2 * rangee.s
                CartePersonne {
                    id: carteDepliee
                    objectName: "personne" + parent.index
                    cotes: rangee.cotes
                    personne: parent.modelData
                    action: function() { if (rangee.action) rangee.action(parent.modelData.nom) }
                }
            }
        }
    }
}
