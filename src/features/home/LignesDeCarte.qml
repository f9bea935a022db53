import QtQuick
import Quelso

// The text block under a home card's picture: the title, then the subtitle
// and the trailing text (the time left). In the phone layout the two
// secondary texts share one line, joined by " · ". The secondary line keeps
// its place when it is empty: the rail centres each card in its slot, so a
// card one line shorter (a film resumed without subtitle) would sit lower
// than its neighbours.
Item {
    id: lignes

    property string titre
    property string sousTitre
    property string fin
    property real echelle: 1
    property bool telephone: false

    readonly property string secondaire: [sousTitre, fin].filter(function(t) { return t !== "" }).join(" · ")

    implicitHeight: telephone ? colonneTelephone.implicitHeight : rangee.implicitHeight

    Column {
        id: colonneTelephone
        visible: lignes.telephone
        width: lignes.width
        Text {
            objectName: "titreDeCarte"
            width: parent.width
            textFormat: Text.PlainText
            text: lignes.titre
            maximumLineCount: 1
            elide: Text.ElideRight
            lineHeight: 1.3
            color: TorvPalette.texte
            font.family: "Outfit"
            font.pixelSize: 14 * lignes.echelle
            font.weight: Font.Medium
        }
        Item { width: 1; height: 2 * lignes.echelle }
        Text {
            objectName: "secondaireDeCarte"
            width: parent.width
            textFormat: Text.PlainText
            text: lignes.secondaire
            maximumLineCount: 1
            elide: Text.ElideRight
            lineHeight: 1.3
            color: TorvPalette.texteSecondaire
            font.family: "Outfit"
            font.pixelSize: 12 * lignes.echelle
        }
    }

    Row {
        id: rangee
        visible: !lignes.telephone
        width: lignes.width
        spacing: finTexte.visible ? 12 * lignes.echelle : 0
        Column {
            width: rangee.width - (finTexte.visible ? finTexte.width + rangee.spacing : 0)
            Text {
                objectName: "titreDeCarte"
                width: parent.width
                textFormat: Text.PlainText
                text: lignes.titre
                maximumLineCount: 1
                elide: Text.ElideRight
                lineHeight: 1.3
                color: TorvPalette.texte
                font.family: "Outfit"
                font.pixelSize: 15 * lignes.echelle
                font.weight: Font.Medium
            }
            Item { width: 1; height: 2 * lignes.echelle }
            Text {
                objectName: "sousTitreDeCarte"
                width: parent.width
                textFormat: Text.PlainText
                text: lignes.sousTitre
                maximumLineCount: 1
                elide: Text.ElideRight
                lineHeight: 1.3
                color: TorvPalette.texteSecondaire
                font.family: "Outfit"
                font.pixelSize: 13 * lignes.echelle
            }
        }
        Text {
            id: finTexte
            objectName: "finDeCarte"
            visible: lignes.fin !== ""
            textFormat: Text.PlainText
            text: lignes.fin
            maximumLineCount: 1
            lineHeight: 1.3
            color: TorvPalette.texteSecondaire
            font.family: "Outfit"
            font.pixelSize: 13 * lignes.echelle
        }
    }
}
