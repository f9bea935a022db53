import QtQuick
import Quelso

// A titled group of settings rows, each with a 1 px line along its bottom edge,
// and 40 px of space after it.
Column {
    id: section

    property string title
    default property alias rangees: lignes.data

    width: parent ? parent.width : implicitWidth
    bottomPadding: 40

    Text {
        visible: section.title !== ""
        x: 12
        width: section.width - 12
        text: section.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: TorvSalon.texte.titleLarge.police.family
        font.pixelSize: TorvSalon.salon ? 26 : 22
        font.weight: Font.Medium
        color: TorvSalon.texte.titleLarge.couleur
        bottomPadding: 10
    }

    Item {
        width: section.width
        height: lignes.height

        Column {
            id: lignes
            width: parent.width
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => lignes.width)
            }
        }

        Repeater {
            model: lignes.children.length
            delegate: Rectangle {
                required property int index
                readonly property Item ligne: lignes.children[index] ?? null
                visible: ligne !== null && ligne.visible && ligne.height > 0
                y: ligne ? ligne.y + ligne.height - 1 : 0
                width: lignes.width
                height: 1
                color: "#22202A"
            }
        }
    }
}
