import QtQuick
import Quelso

// Three upright planks above an empty state; the middle one stands higher and
// carries the icon.
Item {
    id: planches

    property string icone
    property real echelle: 1

    implicitWidth: 3 * 64 * echelle + 2 * 10 * echelle
    implicitHeight: 96 * echelle + 8 * echelle

    Row {
        anchors.bottom: parent.bottom
        spacing: 10 * planches.echelle

        Repeater {
            model: 3

            Item {
                id: planche
                required property int index
                width: 64 * planches.echelle
                height: 96 * planches.echelle + (index === 1 ? 8 * planches.echelle : 0)
                anchors.bottom: parent.bottom

                Rectangle {
                    anchors.top: parent.top
                    width: parent.width
                    height: 96 * planches.echelle
                    radius: 12
                    color: TorvPalette.toile
                    border.width: 1
                    border.color: TorvPalette.separateur

                    IconeRonde {
                        visible: planche.index === 1
                        anchors.centerIn: parent
                        nom: planches.icone
                        taille: 26 * planches.echelle
                        couleur: TorvPalette.texteTertiaire
                    }
                }
            }
        }
    }
}
