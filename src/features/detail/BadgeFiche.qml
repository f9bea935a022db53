import QtQuick
import Quelso

// A bordered badge of the metadata line ("4K", "HDR", "12+", "VF · VOST").
//   BadgeFiche { texte: "4K"; cotes: c }
Rectangle {
    id: badge

    property string texte
    property var cotes: KitDeFiche.cotesConstantes()
    readonly property real s: cotes.echelle

    implicitWidth: Math.ceil(libelle.implicitWidth) + 2 * 6.4 * s + 2
    implicitHeight: ReglesPleinCadre.hauteurBadge(cotes)
    radius: 6
    color: "transparent"
    border.width: 1
    border.color: "#4A4655"

    Text {
        id: libelle
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: badge.texte
        color: "#D9D5E3"
        font.family: "Outfit"
        font.pixelSize: 8.8 * badge.s
        font.weight: 600
        font.letterSpacing: 0.06 * 8.8 * badge.s
        lineHeight: 1.2
    }
}
