import QtQuick
import Quelso

// The text block of an episode card: number, title, mark and duration on
// one line; one line of synopsis (italic after a lock when masked); then the
// round buttons' row, or the extra line.
Column {
    id: bloc

    property var cotes: KitDeFiche.cotesConstantes()
    property var numero: null
    property string titre
    property var duree: null
    property var synopsis: null
    property bool masque: false
    // "", "vu" or "enCours".
    property string marque: ""
    property var ligneEnPlus: null
    // The round buttons sit in the bottom row: the card parents its button
    // row to `emplacement` and sets this.
    property bool avecRonds: false
    readonly property Item emplacement: rangDesRonds

    readonly property real s: cotes.echelle

    objectName: "texteDEpisode"
    spacing: 0

    Item {
        width: bloc.width
        height: Math.max(titre.implicitHeight, numero.implicitHeight)
        Text {
            id: numero
            objectName: "numeroEpisode"
            visible: bloc.numero !== null && bloc.numero !== undefined
            anchors.baseline: titre.baseline
            textFormat: Text.PlainText
            text: visible ? String(bloc.numero) : ""
            color: "#8C8699"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 12 * bloc.s)
        }
        Text {
            id: titre
            objectName: "titreEpisode"
            x: numero.visible ? numero.implicitWidth + 9.6 * bloc.s : 0
            width: Math.min(implicitWidth, Math.max(0, bloc.width - x - (marqueEnLigne.active ? marqueEnLigne.width + 9.6 * bloc.s : 0)
                                                    - (duree.visible ? duree.implicitWidth + 9.6 * bloc.s : 0)))
            textFormat: Text.PlainText
            text: bloc.titre
            maximumLineCount: 1
            elide: Text.ElideRight
            color: "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 13.6 * bloc.s)
            font.weight: Font.Medium
        }
        Loader {
            id: marqueEnLigne
            active: bloc.marque !== "" && !bloc.avecRonds
            x: titre.x + titre.width + 9.6 * bloc.s
            anchors.verticalCenter: titre.verticalCenter
            sourceComponent: bloc.marque === "vu" ? marqueVu : marqueEnCours
        }
        Text {
            id: duree
            objectName: "dureeEpisode"
            visible: bloc.duree !== null && bloc.duree !== undefined && bloc.duree !== ""
            x: (marqueEnLigne.active ? marqueEnLigne.x + marqueEnLigne.width : titre.x + titre.width) + 9.6 * bloc.s
            anchors.baseline: titre.baseline
            textFormat: Text.PlainText
            text: visible ? bloc.duree : ""
            color: "#8C8699"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 10.4 * bloc.s)
        }
    }

    Item {
        visible: synopsis.text !== ""
        width: 1
        height: 4.8 * bloc.s
    }
    Row {
        visible: synopsis.text !== ""
        width: bloc.width
        spacing: 4.8 * bloc.s
        IconeRonde {
            visible: bloc.masque
            anchors.verticalCenter: parent.verticalCenter
            nom: "lock"
            taille: 9.6 * bloc.s
            couleur: "#8C8699"
        }
        Text {
            id: synopsis
            objectName: "synopsisEpisode"
            width: Math.max(0, bloc.width - (bloc.masque ? 9.6 * bloc.s + parent.spacing : 0))
            textFormat: Text.PlainText
            text: bloc.synopsis !== null && bloc.synopsis !== undefined ? bloc.synopsis : ""
            maximumLineCount: 1
            elide: Text.ElideRight
            lineHeight: 1.55
            font.italic: bloc.masque
            color: "#A9A3B8"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 11.2 * bloc.s)
        }
    }

    // Bottom row: the extra line or the mark on the left, the buttons on the right.
    Item {
        visible: bloc.avecRonds
        width: bloc.width
        height: visible ? Math.max(rangDesRonds.implicitHeight, gauche.implicitHeight) : 0
        Loader {
            id: gauche
            anchors.verticalCenter: parent.verticalCenter
            active: bloc.avecRonds
            sourceComponent: bloc.ligneEnPlus !== null && bloc.ligneEnPlus !== undefined ? ligne
                             : (bloc.marque === "vu" ? marqueVu : (bloc.marque === "enCours" ? marqueEnCours : null))
        }
        Item {
            id: rangDesRonds
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
            width: implicitWidth
            height: implicitHeight
        }
    }
    Item {
        visible: !bloc.avecRonds && bloc.ligneEnPlus !== null && bloc.ligneEnPlus !== undefined
        width: 1
        height: 4.8 * bloc.s
    }
    Loader {
        active: !bloc.avecRonds && bloc.ligneEnPlus !== null && bloc.ligneEnPlus !== undefined
        sourceComponent: ligne
    }

    Component { id: marqueVu; MarqueVu { cotes: bloc.cotes } }
    Component { id: marqueEnCours; MarqueEnCours { cotes: bloc.cotes } }
    Component {
        id: ligne
        Text {
            objectName: "ligneEnPlus"
            textFormat: Text.PlainText
            text: bloc.ligneEnPlus
            color: "#8C8699"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 9.6 * bloc.s)
        }
    }
}
