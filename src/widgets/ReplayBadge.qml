import QtQuick
import Quelso

// "REPLAY" on a dark pill: the channel keeps catch-up days.
Rectangle {
    readonly property real k: TorvSalon.facteur
    width: texte.implicitWidth + 2 * 7 * k
    height: texte.implicitHeight + 2 * 3 * k
    radius: height / 2
    color: "#B3000000"
    border.width: 1
    border.color: TorvPalette.separateur

    Text {
        id: texte
        objectName: "texteReplay"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: Antenne.replay().toUpperCase()
        color: TorvPalette.texte
        font.family: "Outfit"
        font.pixelSize: 9 * parent.k
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
    }
}
