import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// The poster floating on the page when there is no backdrop: beside the text
// column when there is room, else centred above the title; not drawn under 80 px.
Item {
    id: heros

    property string adresse
    property var adressesDeSecours: []
    property string titre
    property var plan
    property var cotes: KitDeFiche.cotesConstantes()
    readonly property var place: plan ? ReglesPleinCadre.affiche(plan, cotes) : undefined

    Item {
        id: cadre
        objectName: "afficheDuHeros"
        visible: heros.place !== undefined
        x: visible ? heros.place.x : 0
        y: visible ? heros.place.y : 0
        width: visible ? heros.place.width : 0
        height: visible ? heros.place.height : 0

        RectangularGlow {
            anchors.fill: parent
            anchors.topMargin: 18
            anchors.bottomMargin: -18
            glowRadius: 20
            spread: 0
            cornerRadius: 12 + glowRadius
            color: "#80000000"
        }
        Rectangle {
            id: fond
            anchors.fill: parent
            radius: 12
            color: "#0B0A0F"
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle { width: fond.width; height: fond.height; radius: 12 }
            }
            TorvImage {
                anchors.fill: parent
                adresse: heros.adresse
                adressesDeSecours: heros.adressesDeSecours
                titre: heros.titre
                largeurDecodage: cadre.width
            }
        }
    }
}
