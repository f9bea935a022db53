import QtQuick
import Quelso

// The metadata line of the lower hero block: year, versions, runtime, genres,
// then the badges and the rating, on one clipped line that gives up its least
// important parts when it does not fit.
//   LigneMetaFiche { cotes: c; note: "7,8"; items: ["2024", "1 h 35"]; badges: ["4K"] }
Item {
    id: ligne

    property var cotes: KitDeFiche.cotesConstantes()
    property string note
    property var items: []
    property var badges: []
    readonly property real s: cotes.echelle
    readonly property var rang: ReglesPleinCadre.ligneMeta(cotes, note, items, badges, width > 0 ? width : Infinity)

    implicitHeight: ReglesPleinCadre.hauteurLigneMeta(cotes)
    implicitWidth: rangee.implicitWidth + 2
    clip: true

    Row {
        id: rangee
        objectName: "rangeeMeta"
        height: parent.height
        x: ligne.cotes.compacte ? Math.max(0, (ligne.width - implicitWidth) / 2) : 0
        spacing: 0

        Repeater {
            model: ligne.rang.items
            Row {
                required property string modelData
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    visible: parent.index > 0
                    textFormat: Text.PlainText
                    text: "  ·  "
                    color: "#8C8699"
                    font.family: "Outfit"
                    font.pixelSize: 12 * ligne.s
                    lineHeight: 1.3
                }
                Text {
                    objectName: "item"
                    textFormat: Text.PlainText
                    text: parent.modelData
                    color: "#D9D5E3"
                    font.family: "Outfit"
                    font.pixelSize: 12 * ligne.s
                    lineHeight: 1.3
                    maximumLineCount: 1
                }
            }
        }
        Repeater {
            model: ligne.rang.badges
            Item {
                required property string modelData
                width: 6.4 * ligne.s + badge.implicitWidth
                height: rangee.height
                BadgeFiche {
                    id: badge
                    objectName: "badge"
                    x: 6.4 * ligne.s
                    anchors.verticalCenter: parent.verticalCenter
                    texte: parent.modelData
                    cotes: ligne.cotes
                }
            }
        }
        Item {
            visible: ligne.note !== ""
            width: visible ? 6.4 * ligne.s + 11.2 * ligne.s + 4.8 * ligne.s + noteTexte.implicitWidth : 0
            height: rangee.height
            EtoileDeNote {
                couleur: "#D9D5E3"
                x: 6.4 * ligne.s
                anchors.verticalCenter: parent.verticalCenter
                taille: 11.2 * ligne.s
            }
            Text {
                id: noteTexte
                objectName: "note"
                x: 6.4 * ligne.s + 11.2 * ligne.s + 4.8 * ligne.s
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: ligne.note
                color: "#D9D5E3"
                font.family: "Outfit"
                font.pixelSize: 12 * ligne.s
                lineHeight: 1.3
            }
        }
    }
}
