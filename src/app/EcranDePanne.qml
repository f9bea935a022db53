import QtQuick
import Quelso

// What the window shows when start-up fails: the failure and where to read
// more. It depends on nothing that start-up may not have built (no container,
// no router), so that it can always be shown.
Rectangle {
    id: ecran

    property string message

    anchors.fill: parent
    color: TorvPalette.page

    Column {
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 2 * 48)
        spacing: 0

        // The outlined error mark: a ring with an exclamation point.
        Item {
            objectName: "iconeDePanne"
            width: 46
            height: 46
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle {
                anchors.fill: parent
                anchors.margins: 46 * 2 / 24
                radius: width / 2
                color: "transparent"
                border.width: 46 * 2 / 24
                border.color: TorvPalette.erreur
            }
            Rectangle {
                width: 46 * 2 / 24
                height: 46 * 6 / 24
                radius: width / 2
                x: (parent.width - width) / 2
                y: 46 * 7 / 24
                color: TorvPalette.erreur
            }
            Rectangle {
                width: 46 * 2 / 24
                height: width
                radius: width / 2
                x: (parent.width - width) / 2
                y: 46 * 15 / 24
                color: TorvPalette.erreur
            }
        }

        Item { width: 1; height: 18 }

        Text {
            objectName: "titreDePanne"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "QUELSO ne peut pas demarrer"
            color: TorvPalette.texte
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }

        Item { width: 1; height: 12 }

        TextEdit {
            objectName: "messageDePanne"
            width: parent.width
            horizontalAlignment: TextEdit.AlignHCenter
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            text: ecran.message
            color: TorvPalette.texteSecondaire
            selectionColor: TorvPalette.accent
            font.pixelSize: 14
        }

        Item { width: 1; height: 18 }

        Text {
            objectName: "conseilDePanne"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Le detail est dans quelso.log, a cote de la base."
            color: TorvPalette.texteTertiaire
            font.pixelSize: 12
        }
    }
}
