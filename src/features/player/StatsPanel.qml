import QtQuick
import Quelso

// The statistics panel: what the engine plays, read again at each position
// event. Values are the engine's own words: plain text.
//   StatsPanel { service: page.service; k: page.k }
Rectangle {
    id: panneau
    objectName: "statsPanel"

    property var service: null
    property real k: 1

    StatsDuLecteur {
        id: stats
        service: panneau.service
    }

    implicitWidth: colonne.implicitWidth + 28 * k
    implicitHeight: colonne.implicitHeight + 28 * k
    width: implicitWidth
    height: implicitHeight
    radius: 10
    color: Qt.rgba(0x1C / 255, 0x1A / 255, 0x24 / 255, 0.92)
    border.width: 1
    border.color: "#2A2733"

    Column {
        id: colonne
        x: 14 * panneau.k
        y: 14 * panneau.k

        Text {
            objectName: "titreDesStats"
            textFormat: Text.PlainText
            text: L10n.messages.playerStatsHeading
            color: "#8C8699"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 10 * panneau.k)
            font.weight: 600
            font.letterSpacing: 1.5
        }
        Item { width: 1; height: 10 * panneau.k }
        Repeater {
            model: stats.lignes
            delegate: Item {
                id: ligneDesStats
                required property ligneDeStats modelData
                width: rangee.implicitWidth
                height: rangee.implicitHeight + 4 * panneau.k
                Row {
                    id: rangee
                    Text {
                        width: 92 * panneau.k
                        textFormat: Text.PlainText
                        text: ligneDesStats.modelData.libelle
                        color: "#A9A3B8"
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, 12 * panneau.k)
                    }
                    Text {
                        objectName: "valeurDesStats"
                        textFormat: Text.PlainText
                        text: ligneDesStats.modelData.valeur
                        color: "#F4F2F8"
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, 12 * panneau.k)
                        font.weight: 600
                    }
                }
            }
        }
    }
}
