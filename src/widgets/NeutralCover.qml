import QtQuick
import Quelso

// The plate a picture falls back to: a colour chosen from the title, with the
// initials on narrow boxes, the title (and year and rating) on middle ones,
// and the colour alone beyond 420 wide.
Rectangle {
    id: plaque

    property string titre
    property var largeur: undefined
    property var annee: undefined
    property var note: undefined

    readonly property int forme: TorvImages.formeDePlaque(largeur)
    readonly property real tailleTitre: forme === 2 ? TorvImages.tailleDuTitre(largeur, titre) : 0
    readonly property bool avecAnnee: annee !== undefined && annee !== null
    readonly property bool avecNote: note !== undefined && note !== null && note > 0
    readonly property real tailleMeta: Math.min(15, Math.max(10, 0.42 * tailleTitre))

    color: TorvImages.couleurDePlaque(titre)
    implicitWidth: 200
    implicitHeight: 300

    Text {
        objectName: "initiales"
        visible: plaque.forme === 0
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: TorvImages.initialesDePlaque(plaque.titre)
        color: TorvPalette.texteTertiaire
        font.family: "Outfit"
        font.weight: Font.DemiBold
        font.letterSpacing: 2
        font.pixelSize: TorvImages.tailleDesInitiales(plaque.largeur)
    }

    Item {
        id: boite
        visible: plaque.forme === 2
        width: parent.width
        height: parent.height
        anchors.left: parent.left

        Text {
            id: titrePlaque
            objectName: "titrePlaque"
            x: 12
            width: parent.width - 24
            y: Math.max(12, meta.y - (meta.visible ? 8 : 0) - height)
            textFormat: Text.PlainText
            text: plaque.titre
            color: TorvPalette.texte
            font.family: "Outfit"
            font.pixelSize: Math.max(1, plaque.tailleTitre)
            font.weight: Font.DemiBold
            font.letterSpacing: -0.3
            lineHeight: 1.1
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }

        Row {
            id: meta
            objectName: "metaPlaque"
            visible: plaque.avecAnnee || plaque.avecNote
            x: 12
            y: visible ? parent.height - 12 - height : parent.height - 12
            spacing: 0
            scale: Math.min(1, (boite.width - 24) / Math.max(1, implicitWidth))
            transformOrigin: Item.BottomLeft

            Text {
                visible: plaque.avecAnnee
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: plaque.avecAnnee ? String(plaque.annee) : ""
                color: TorvPalette.texteSecondaire
                font.family: "Outfit"
                font.weight: Font.DemiBold
                font.pixelSize: plaque.tailleMeta
            }
            Text {
                visible: plaque.avecAnnee && plaque.avecNote
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: "  \u00B7  "
                color: TorvPalette.texteTertiaire
                font.family: "Outfit"
                font.pixelSize: plaque.tailleMeta
            }
            EtoileDeNote {
                visible: plaque.avecNote
                anchors.verticalCenter: parent.verticalCenter
                taille: Math.min(17, Math.max(11, 0.5 * plaque.tailleTitre))
            }
            Item { visible: plaque.avecNote; width: 3; height: 1 }
            Text {
                visible: plaque.avecNote
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: plaque.avecNote ? Composants.noteLocale(plaque, plaque.note) : ""
                color: TorvPalette.texteSecondaire
                font.family: "Outfit"
                font.weight: Font.DemiBold
                font.pixelSize: plaque.tailleMeta
            }
        }
    }
}
