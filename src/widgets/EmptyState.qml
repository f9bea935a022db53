import QtQuick
import Quelso

// What a screen shows when it has nothing: planks with an icon, a title of at
// most two lines, an optional text and an optional button, centred; it
// scrolls when the room is too small.
//   EmptyState { icone: "movie"; titre: "Aucun film"; texte: "…"; bouton: Component { ... } }
Flickable {
    id: vide

    property string icone
    property string titre
    property string texte
    property Component bouton: null
    readonly property real k: TorvSalon.facteur

    contentWidth: width
    contentHeight: Math.max(height, colonne.implicitHeight + 2 * 24)
    interactive: contentHeight > height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: colonne
        x: Math.max(24, (vide.width - width) / 2)
        y: Math.max(24, (vide.contentHeight - implicitHeight) / 2)

        PlanchesVides {
            anchors.horizontalCenter: parent.horizontalCenter
            icone: vide.icone
            echelle: vide.k
        }
        Item { width: 1; height: 22 * vide.k }
        Text {
            objectName: "titreVide"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, vide.width - 2 * 24)
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: vide.titre
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: TorvPalette.texte
            font.family: "Outfit"
            font.pixelSize: 20 * vide.k
            font.weight: Font.Medium
        }
        Item { visible: vide.texte !== ""; width: 1; height: 8 * vide.k }
        Text {
            objectName: "texteVide"
            visible: vide.texte !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, 420 * vide.k, vide.width - 2 * 24)
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: vide.texte
            wrapMode: Text.Wrap
            color: TorvSalon.texte.bodyMedium.couleur
            font: TorvSalon.texte.bodyMedium.police
        }
        Item { visible: vide.bouton !== null; width: 1; height: 20 * vide.k }
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: vide.bouton !== null
            sourceComponent: vide.bouton
        }
    }
}
