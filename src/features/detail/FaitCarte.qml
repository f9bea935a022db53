import QtQuick
import Quelso

// One fact of a title the metadata service does not know: a framed box with
// the label upper-cased above the value (with a star for the rating).
Rectangle {
    id: carte
    property string libelle
    property string valeur
    property bool etoile: false
    property real s: 1
    width: Math.min(340 * s, Math.max(116 * s, colonne.implicitWidth + 28 * s))
    height: colonne.implicitHeight + 20 * s
    radius: 12
    color: "#14FFFFFF"
    border.color: "#22FFFFFF"
    Column {
        id: colonne
        x: 14 * carte.s; y: 10 * carte.s
        width: carte.width - 28 * carte.s
        spacing: 4 * carte.s
        Text {
            text: carte.libelle.toUpperCase()
            textFormat: Text.PlainText
            color: "#99FFFFFF"
            font.pixelSize: 11 * carte.s
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
        }
        Row {
            spacing: 4 * carte.s
            EtoileDeNote { visible: carte.etoile; taille: 16 * carte.s; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "valeurDuFait"
                width: Math.min(implicitWidth, colonne.width - (carte.etoile ? 20 * carte.s : 0))
                text: carte.valeur
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15 * carte.s
                font.weight: Font.DemiBold
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
        }
    }
}
