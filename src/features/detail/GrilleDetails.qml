import QtQuick
import Quelso

// The details grid: labelled cells in 2, 3 or 4 columns by the content width,
// flowing left to right inside the side margins. No cell takes the focus.
//   GrilleDetails { cotes: c; cellules: [{ libelle: "Pays", valeur: "France" }] }
Item {
    id: grille

    property var cotes: KitDeFiche.cotesConstantes()
    property var cellules: []

    readonly property real s: cotes.echelle
    readonly property int colonnes: ReglesDeSections.colonnes(cotes)
    readonly property real largeurCellule: ReglesDeSections.largeurDeCellule(cotes)

    Parcours.descendantsParcourables: false
    width: parent ? parent.width : cotes.largeur
    implicitHeight: flux.implicitHeight

    Flow {
        id: flux
        objectName: "fluxDetails"
        x: grille.cotes.marge
        width: grille.cotes.largeurUtile
        spacing: 16 * grille.s
        Repeater {
            model: grille.cellules
            // Lines stand 6.4 s apart, cells 16 s: each cell takes back the difference below.
            Item {
                id: cellule
                required property var modelData
                required property int index
                objectName: "cellule" + index
                width: grille.largeurCellule
                height: contenu.implicitHeight + 9.6 * grille.s + 6.4 * grille.s - (16 - 6.4) * grille.s
                Rectangle { width: parent.width; height: 1; color: "#2A2733" }
                Column {
                    id: contenu
                    y: 9.6 * grille.s
                    width: parent.width
                    spacing: 3.2 * grille.s
                    Text {
                        objectName: "libelle"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: cellule.modelData.libelle
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        lineHeight: 1.3
                        color: "#8C8699"
                        font.family: "Outfit"
                        font.pixelSize: 10.4 * grille.s
                    }
                    Text {
                        objectName: "valeur"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: cellule.modelData.valeur
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        lineHeight: 1.35
                        color: "#F4F2F8"
                        font.family: "Outfit"
                        font.pixelSize: 12.8 * grille.s
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
}
