import QtQuick
import Quelso

// A rounded glyph over video: a dark outline 0.095 × the size wide under it.
//   IconeCernee { icone: "skip_next"; taille: 22; couleur: "#F4F2F8" }
Item {
    id: cernee

    property string icone
    property string famille: "Material Icons Round"
    property real taille: 24
    property color couleur: "#F4F2F8"

    width: taille
    height: taille

    ContourDeTexte {
        objectName: "contour"
        anchors.fill: parent
        texte: cernee.icone
        police: glyphe.font
        largeurDuTrait: 0.095 * cernee.taille
        couleur: "#E0000000"
        alignement: Qt.AlignHCenter
        elision: false
    }
    Text {
        id: glyphe
        anchors.fill: parent
        textFormat: Text.PlainText
        text: cernee.icone
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        lineHeight: 1
        font.family: cernee.famille
        font.pixelSize: Math.max(1, Math.round(cernee.taille))
        color: cernee.couleur
        Accessible.ignored: true
    }
}
