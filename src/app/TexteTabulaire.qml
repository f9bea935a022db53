import QtQuick
import Quelso

// One line of text whose digits sit in cells of one width (tabular figures),
// so that a changing count does not shift; other characters keep their width.
//   TexteTabulaire { texte: "1 234 / 5 000"; taille: 13; couleur: "#8C8699" }
Row {
    id: tabulaire

    property string texte
    property real taille: 13
    property color couleur: "#8C8699"
    property string famille: "Outfit"

    readonly property real _pixels: Math.max(1, taille * MesureTexte.facteurDeTexte)
    readonly property real cellule: {
        let m = 0;
        for (let c = 0; c < 10; ++c)
            m = Math.max(m, MesureTexte.mesurer(String(c), famille, taille, 400));
        return m;
    }

    Repeater {
        model: tabulaire.texte.split("")
        Text {
            required property string modelData
            readonly property bool chiffre: modelData >= "0" && modelData <= "9"
            width: chiffre ? tabulaire.cellule : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            textFormat: Text.PlainText
            font.family: tabulaire.famille
            font.pixelSize: tabulaire._pixels
            lineHeight: 1.3
            color: tabulaire.couleur
        }
    }
}
