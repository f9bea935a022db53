import QtQuick
import Quelso

// Text over video: a dark outline 0.115 × the font size wide under the text.
//   TexteCerne { texte: "Épisode 3"; style: TorvSalon.texte.titleMedium; alignement: Text.AlignHCenter }
Item {
    id: cerne

    property string texte
    property var style
    property int alignement: Text.AlignLeft

    readonly property real tailleDuStyle: style && style.taille > 0 ? style.taille : 14

    implicitWidth: dessus.implicitWidth
    implicitHeight: dessus.implicitHeight

    ContourDeTexte {
        objectName: "contour"
        anchors.fill: parent
        texte: cerne.texte
        police: dessus.font
        largeurDuTrait: 0.115 * cerne.tailleDuStyle
        couleur: "#F0000000"
        alignement: cerne.alignement
        hauteurDeLigne: dessus.lineHeight
    }
    Text {
        id: dessus
        anchors.fill: parent
        textFormat: Text.PlainText
        text: cerne.texte
        horizontalAlignment: cerne.alignement
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: cerne.style && cerne.style.famille ? cerne.style.famille : "Outfit"
        font.pixelSize: Math.max(1, cerne.tailleDuStyle)
        font.weight: cerne.style && cerne.style.poids ? cerne.style.poids : Font.Normal
        font.letterSpacing: cerne.style && cerne.style.espacement ? cerne.style.espacement : 0
        lineHeight: cerne.style && cerne.style.hauteurLigne ? cerne.style.hauteurLigne : 1
        color: cerne.style && cerne.style.couleur !== undefined ? cerne.style.couleur : "#F4F2F8"
    }
}
