import QtQuick
import Quelso

// One rounded glyph drawn by its name ("check", "info", "star"…), in a square
// of `taille` logical pixels.
//   IconeRonde { nom: "check"; taille: 16; couleur: TorvPalette.texteSecondaire }
Text {
    property string nom
    property real taille: 24
    property color couleur: TorvPalette.texte

    text: nom
    color: couleur
    font.family: "Material Icons Round"
    font.pixelSize: Math.max(1, Math.round(taille))
    width: taille
    height: taille
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    renderType: Text.QtRendering
    Accessible.ignored: true
}
