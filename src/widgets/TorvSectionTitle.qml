import QtQuick
import Quelso

// The title row of a section or rail: an optional kicker above, the title on
// one line (cut with an ellipsis), and an optional see-all element at the right end.
//   TorvSectionTitle { titre: "Tendances"; voirTout: Component { Text { text: "Tout voir" } } }
Item {
    id: section

    property string titre
    property string kicker
    property Component voirTout: null
    // Nothing means 20.
    property var taille: undefined

    readonly property real k: TorvSalon.facteur
    readonly property var style: ReglesDesTetes.styleDuTitre(k, taille === undefined || taille === null ? 20 : taille)

    implicitWidth: Math.max(kickerTexte.visible ? kickerTexte.implicitWidth : 0,
                            titreTexte.implicitWidth + (lien.item ? (lien.item as Item).implicitWidth : 0))
    implicitHeight: colonne.implicitHeight
    height: implicitHeight

    Column {
    id: colonne
    width: section.width

    Text {
        id: kickerTexte
        objectName: "kicker"
        visible: section.kicker !== ""
        textFormat: Text.PlainText
        text: section.kicker.toUpperCase()
        color: TorvSalon.kicker.couleur
        font: TorvSalon.kicker.police
    }
    Item { visible: section.kicker !== ""; width: 1; height: 6 }

    Item {
        width: section.width
        height: Math.max(titreTexte.height, lien.item ? (lien.item as Item).height : 0)

        Text {
            id: titreTexte
            objectName: "titreSection"
            anchors.bottom: parent.bottom
            width: Math.min(implicitWidth, parent.width - (lien.item ? (lien.item as Item).width : 0))
            textFormat: Text.PlainText
            text: section.titre
            maximumLineCount: 1
            elide: Text.ElideRight
            color: section.style.couleur
            font: section.style.police
        }
        Loader {
            id: lien
            anchors.right: parent.right
            // The link's own baseline meets the title's.
            anchors.baseline: titreTexte.baseline
            baselineOffset: item ? (item as Item).baselineOffset : 0
            active: section.voirTout !== null
            sourceComponent: section.voirTout
        }
    }
}
}
