import QtQuick
import Quelso

// The similar titles: collapsed, a sideways list inset by the side margins;
// expanded, every card wrapped inside them. Like the cast row, the row itself
// never takes the focus.
Item {
    id: rangee

    property var cotes: KitDeFiche.cotesConstantes()
    property var cartes: []
    property bool deplie: false

    readonly property real s: cotes.echelle
    readonly property real largeurCarte: ReglesDeSections.largeurSimilaire(cotes)
    readonly property real hauteurCarte: ReglesDeSections.hauteurSimilaire(cotes)
    readonly property real ecart: 12.8 * s - 6

    Parcours.groupe: true
    Parcours.saute: true
    width: parent ? parent.width : cotes.largeur
    implicitHeight: deplie ? bloc.implicitHeight : hauteurCarte

    ListView {
        id: liste
        objectName: "listeSimilaires"
        visible: !rangee.deplie
        anchors.left: parent.left
        anchors.right: parent.right
        height: rangee.hauteurCarte
        orientation: ListView.Horizontal
        // Arrows belong to the focus traversal, not to the list's current item.
        keyNavigationEnabled: false
        clip: false
        cacheBuffer: 700
        spacing: rangee.ecart
        leftMargin: rangee.cotes.marge
        rightMargin: rangee.cotes.marge
        boundsBehavior: Flickable.StopAtBounds
        model: rangee.deplie ? [] : rangee.cartes
        delegate: CarteSimilaireVue {
            required property var modelData
            required property int index
            objectName: "similaire" + index
            cotes: rangee.cotes
            entree: modelData
            largeurCarte: rangee.largeurCarte
            onActiveFocusChanged: if (activeFocus) liste.positionViewAtIndex(index, ListView.Contain)
        }
    }

    Flow {
        id: bloc
        visible: rangee.deplie
        x: rangee.cotes.marge
        width: rangee.cotes.largeurUtile
        spacing: rangee.ecart
        Repeater {
            model: rangee.deplie ? rangee.cartes : []
            Item {
                required property var modelData
                required property int index
                width: carteDepliee.width
                height: carteDepliee.height + Math.max(0, 14 * rangee.s - rangee.ecart)
                CarteSimilaireVue {
                    id: carteDepliee
                    objectName: "similaire" + parent.index
                    cotes: rangee.cotes
                    entree: parent.modelData
                    largeurCarte: rangee.largeurCarte
                }
            }
        }
    }
}
