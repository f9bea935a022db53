import QtQuick
import Quelso

// The side panel of a deck word: its columns side by side on frosted glass,
// walked by the deck's gestures. The focused line shows only when the panel
// was opened by a key or the remote.
//   PanneauPupitre { salon: cotes.salon; profil: cotes.profil; k: cotes.tailleTitreBande / 30
//                    colonnes: mot.colonnes; colonne: parcours.colonne; ligne: parcours.ligne
//                    panneauAuClavier: page.revenirSurLeMot }
Item {
    id: panneau

    // From the player's layout metrics.
    property bool salon: false
    property string profil: "bureau"
    property real k: 1

    property var colonnes: []
    property int colonne: 0
    property int ligne: 0
    property bool panneauAuClavier: false
    // The height the timeline edge leaves the panel (Infinity: as high as its lines need).
    property real hauteurMax: Infinity

    readonly property var tailles: ReglesDuPanneau.tailles(salon, profil, k)
    readonly property real ecart: tailles.ecart

    implicitHeight: {
        let h = 0
        for (let i = 0; i < rangee.children.length; ++i)
            h = Math.max(h, rangee.children[i].implicitHeight || 0)
        return h + 24
    }
    height: implicitHeight

    VerreGivre {
        anchors.fill: parent
        rayon: 20
        pose: PoseDuVerre.video
    }

    Row {
        id: rangee
        x: panneau.ecart
        y: 12
        width: panneau.width - 2 * panneau.ecart
        spacing: panneau.ecart

        Repeater {
            model: panneau.colonnes

            ColonneDuPanneau {
                required property var modelData
                required property int index
                objectName: "colonne" + index
                width: (rangee.width - (panneau.colonnes.length - 1) * rangee.spacing) / Math.max(1, panneau.colonnes.length)
                colonne: modelData
                s: panneau.tailles.ligne
                tailleTitre: panneau.tailles.titre
                focalisee: panneau.panneauAuClavier && index === panneau.colonne ? panneau.ligne : -1
                disponible: Math.max(0, panneau.hauteurMax - 24 - hauteurDuTitre)
            }
        }
    }
}
