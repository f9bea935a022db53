import QtQuick
import Quelso

// The word mark: the drawn glyph above the word (vertical) or to its left.
//   MarqueQuelso { mot: "QUELSO"; coteDuSigle: 56; tailleDuMot: 28; vertical: true }
Item {
    id: marque

    property string mot: "QUELSO"
    property real coteDuSigle: 56
    property real tailleDuMot: 28
    property bool vertical: true

    readonly property real espacement: (vertical ? 0.38 : 0.34) * tailleDuMot
    readonly property int ecart: Marque.ecart(vertical, coteDuSigle, tailleDuMot)

    implicitWidth: vertical ? Math.max(sigle.width, texte.implicitWidth)
                            : sigle.width + ecart + texte.implicitWidth
    implicitHeight: vertical ? sigle.height + ecart + texte.height : Math.max(sigle.height, texte.height)

    TorvBrandMark {
        id: sigle
        objectName: "sigle"
        cote: marque.coteDuSigle
        width: marque.coteDuSigle
        height: marque.coteDuSigle
        x: marque.vertical ? (marque.width - width) / 2 : 0
        y: marque.vertical ? 0 : (marque.height - height) / 2
    }

    Text {
        id: texte
        objectName: "mot"
        text: marque.mot
        textFormat: Text.PlainText
        font.family: "Outfit"
        font.weight: 600
        font.pixelSize: Math.max(1, marque.tailleDuMot * MesureTexte.facteurDeTexte)
        font.letterSpacing: marque.espacement
        // A line exactly as tall as the word size.
        height: font.pixelSize
        verticalAlignment: Text.AlignVCenter
        color: "#F4F2F8"
        wrapMode: Text.NoWrap
        // The spacing also follows the last letter: an equal inset on the left centres the word.
        leftPadding: marque.vertical ? marque.espacement : 0
        x: marque.vertical ? (marque.width - width) / 2 : sigle.width + marque.ecart
        y: marque.vertical ? sigle.height + marque.ecart : (marque.height - height) / 2
    }
}
