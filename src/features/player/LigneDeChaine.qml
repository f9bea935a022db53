import QtQuick
import Quelso

// One row of the channel panel: its number, logo and cleaned name; the
// playing channel has a lighter ground, a bar on its left edge and a play icon;
// the row the keys selected is ringed.
//   LigneDeChaine { chaine: ({ id, numero, nom, logo }); courante: true; k: 1; onSurToucher: ... }
Item {
    id: ligne

    property var chaine: ({})
    property bool courante: false
    // The keys' selection: a ring around the row.
    property bool selectionnee: false
    property real k: 1

    signal surToucher()

    Rectangle {
        anchors.fill: parent
        color: ligne.courante ? Qt.rgba(1, 1, 1, 0.08) : survol.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
    }
    Rectangle {
        objectName: "barreCourante"
        width: 3 * ligne.k
        height: parent.height
        color: ligne.courante ? "#F4F2F8" : "transparent"
    }

    Row {
        x: 9 * ligne.k
        width: parent.width - x - 12 * ligne.k
        height: parent.height
        Text {
            objectName: "numeroDeChaine"
            anchors.verticalCenter: parent.verticalCenter
            width: 30 * ligne.k
            clip: true
            textFormat: Text.PlainText
            text: ligne.chaine.numero || ""
            color: ligne.courante ? "#F4F2F8" : "#A9A3B8"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 11.5 * ligne.k)
            maximumLineCount: 1
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 34 * ligne.k
            height: 34 * ligne.k
            clip: true
            TorvChannelLogo {
                anchors.centerIn: parent
                logo: ligne.chaine.logo || ""
                nom: ligne.chaine.nom || ""
                taille: 22 * ligne.k
                surligne: ligne.courante
            }
        }
        Item { width: 8 * ligne.k; height: 1 }
        Text {
            objectName: "nomDeChaine"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 30 * ligne.k - 42 * ligne.k - (ligne.courante ? 22 * ligne.k : 0)
            textFormat: Text.PlainText
            text: ligne.chaine.nom || ""
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ligne.courante ? "#F4F2F8" : "#D9D5E3"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 13 * ligne.k)
            font.weight: ligne.courante ? Font.DemiBold : Font.Medium
        }
        Item { visible: ligne.courante; width: 6 * ligne.k; height: 1 }
        IconeRonde {
            visible: ligne.courante
            anchors.verticalCenter: parent.verticalCenter
            nom: "play_arrow"
            taille: 16 * ligne.k
            couleur: "#F4F2F8"
        }
    }

    Rectangle {
        objectName: "anneauDeSelection"
        visible: ligne.selectionnee
        anchors.fill: parent
        anchors.margins: 3 * ligne.k
        radius: 8 * ligne.k
        color: "transparent"
        border.width: 2
        border.color: "#BAA0FF"
    }

    HoverHandler { id: survol }
    TapHandler { onTapped: ligne.surToucher() }
}
