import QtQuick
import Quelso

// A titled horizontal strip of cards built lazily (and kept 700 px beyond the
// view on each side), with round side arrows while the pointer is over it.
// A rail without items shows nothing at all.
//   MediaRail { titre: "Films"; nombre: 40; hauteur: 280; delegue: Component { PosterCard { ... index ... } } }
Item {
    id: rail

    property string titre
    property int nombre: 0
    property Component delegue: null
    property real hauteur: 168
    property Component voirTout: null
    // A model that grows in place (its delegates stay), instead of `nombre`
    // items; `nombre` then follows its count.
    property var modele: null

    readonly property real marge: Theme.page(Window.width > 0 ? Window.width : width)
    readonly property alias liste: liste
    readonly property bool survole: survol.hovered
    readonly property bool peutReculer: nombre > 0 && liste.contentX > liste.originX - liste.leftMargin + 0.5
    readonly property bool peutAvancer: nombre > 0
        && liste.contentX < liste.originX - liste.leftMargin + rail.decalageMax - 0.5
    readonly property real decalageMax: Math.max(0, liste.contentWidth + liste.leftMargin + liste.rightMargin - liste.width)

    visible: nombre > 0
    implicitHeight: nombre > 0 ? colonne.implicitHeight : 0
    implicitWidth: 0

    function page(enAvant) {
        const origine = liste.originX - liste.leftMargin
        const cible = ReglesDesTetes.page(liste.contentX - origine, rail.decalageMax,
                                          Window.width > 0 ? Window.width : rail.width, enAvant)
        defilement.stop()
        defilement.from = liste.contentX
        defilement.to = cible + origine
        defilement.start()
    }

    HoverHandler { id: survol }

    Column {
        id: colonne
        visible: rail.nombre > 0
        width: rail.width

        TorvSectionTitle {
            x: rail.marge
            width: rail.width - 2 * rail.marge
            titre: rail.titre
            voirTout: rail.voirTout
        }
        Item { width: 1; height: 14 }
        Item {
            id: bande
            width: rail.width
            height: rail.hauteur

            ListView {
                id: liste
                objectName: "listeDuRail"
                anchors.fill: parent
                orientation: ListView.Horizontal
                // Arrows belong to the focus traversal, not to the list's current item.
                keyNavigationEnabled: false
                // No current card: the view would give it the focus whenever
                // it changes, away from the card the user focused.
                currentIndex: -1
                model: rail.modele !== null ? rail.modele : rail.nombre > 0 ? rail.nombre : 0
                delegate: rail.delegue
                spacing: 12
                leftMargin: rail.marge
                rightMargin: rail.marge
                cacheBuffer: 700
                clip: false
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.HorizontalFlick
                TorvFenetreDefilement.suivre: true
            }

            NumberAnimation {
                id: defilement
                target: liste
                property: "contentX"
                duration: 320
                easing.type: Easing.OutCubic
            }

            RailArrow {
                objectName: "flecheArriere"
                gauche: true
                x: 8
                y: (bande.height - 40 - height) / 2
                survol: rail.survole
                possible: rail.peutReculer
                onCliquee: rail.page(false)
            }
            RailArrow {
                objectName: "flecheAvant"
                x: bande.width - 8 - width
                y: (bande.height - 40 - height) / 2
                survol: rail.survole
                possible: rail.peutAvancer
                onCliquee: rail.page(true)
            }
        }
    }
}
