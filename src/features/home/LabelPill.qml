import QtQuick
import Quelso

// A small capsule label ("À LA UNE"): one line with an ellipsis, semi-bold,
// widely spaced, on 70 % black with a thin dark rim.
//   LabelPill { texte: "FEATURED" }
Rectangle {
    id: pilule

    property string texte

    implicitWidth: libelle.implicitWidth + 22
    implicitHeight: libelle.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(0, 0, 0, 0.7)
    border.width: 1
    border.color: "#FF1C1A24"

    Text {
        id: libelle
        objectName: "libellePilule"
        x: 11
        y: 5
        width: Math.max(0, pilule.width - 22)
        textFormat: Text.PlainText
        text: pilule.texte
        maximumLineCount: 1
        elide: Text.ElideRight
        color: TorvPalette.texte
        font.family: "Outfit"
        // Sizes in whole pixels: 10.5 drawn at 11.
        font.pixelSize: Math.round(10.5)
        font.weight: Font.DemiBold
        font.letterSpacing: 2
    }
}
