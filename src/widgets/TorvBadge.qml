import QtQuick
import Quelso

// A small text badge; accented: a dark fill and a lighter border.
//   TorvBadge { texte: "4K"; accent: false; echelle: 1 }
Rectangle {
    id: badge

    property string texte
    property bool accent: false
    property real echelle: 1

    implicitWidth: libelle.implicitWidth + 2 * 9 * echelle
    implicitHeight: libelle.implicitHeight + 2 * 4 * echelle
    radius: 6 * echelle
    color: accent ? "#B80B0A0F" : "transparent"
    border.width: 1
    border.color: accent ? "#FF4A4655" : TorvPalette.bordureBouton

    Text {
        id: libelle
        objectName: "libelle"
        anchors.centerIn: parent
        // Provider text: never read as markup.
        textFormat: Text.PlainText
        text: badge.texte
        maximumLineCount: 1
        elide: Text.ElideRight
        color: TorvPalette.texteDoux
        font.family: "Outfit"
        font.pixelSize: Math.max(1, 11 * badge.echelle)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.66 * badge.echelle
        lineHeight: 1.2
    }
}
