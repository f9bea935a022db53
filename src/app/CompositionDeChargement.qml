import QtQuick
import QtQuick.Window
import Quelso

// What every start-up screen shows: the brand above the middle, the progress
// line at mid-height, the launch rows under it and a one-line note. The
// geometry comes from MiseEnPageDeChargement so that the brand and the line
// stay in place from one screen to the next.
//   CompositionDeChargement { progres: undefined; note: ""; lignes: []; salon: false }
Rectangle {
    id: composition

    // A fraction, or undefined for the running line.
    property var progres
    property string note
    // [{ libelle, etat: "faite" | "enCours" | "aVenir", compte }]
    property var lignes: []
    property bool salon: false

    readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property var disposition: MiseEnPageDeChargement.disposer(
        height, width, ratio, salon,
        lignes.map(l => l.etat))

    color: "#0B0A0F"

    FonduDeLaMarque {
        objectName: "fonduDeLaMarque"
        x: (composition.width - width) / 2
        y: composition.disposition.hautDeLaMarque
        width: marque.implicitWidth
        height: marque.implicitHeight

        MarqueQuelso {
            id: marque
            objectName: "marqueQuelso"
            mot: "QUELSO"
            coteDuSigle: composition.disposition.coteDuSigle
            tailleDuMot: 34
            vertical: true
        }
    }

    TraitDeChargement {
        objectName: "traitDeChargement"
        x: composition.disposition.xLigne
        // On a whole device pixel, so that its whole device pixels of
        // thickness are drawn crisp rather than blended into the next row.
        y: Math.round(composition.disposition.yLigne * composition.ratio) / composition.ratio
        width: composition.disposition.largeurLigne
        height: composition.disposition.epaisseur
        progres: composition.progres
    }

    Column {
        objectName: "rangees"
        x: composition.disposition.xLigne
        y: composition.disposition.yRangees
        width: composition.disposition.largeurLigne
        spacing: 14

        Repeater {
            model: composition.lignes.slice(composition.disposition.premiereRangee,
                                            composition.disposition.premiereRangee
                                            + composition.disposition.rangeesMontrees)
            LigneDEtape {
                required property var modelData
                width: parent.width
                height: composition.disposition.hauteurDeRangee
                libelle: modelData.libelle
                etat: modelData.etat
                compte: modelData.compte === undefined || modelData.compte === null ? "" : modelData.compte
                salon: composition.salon
            }
        }
    }

    Item {
        id: zoneDeNote
        objectName: "noteDeLancement"
        readonly property string text: composition.note
        visible: composition.note.length > 0
        x: 24
        width: Math.max(0, composition.width - 48)
        y: composition.disposition.hautDeLaNote
        height: composition.disposition.hauteurDeNote

        TexteTabulaire {
            id: texteDeNote
            objectName: "texteDeNote"
            anchors.centerIn: parent
            // Shrunk onto one line when too wide, never enlarged.
            scale: implicitWidth > zoneDeNote.width && implicitWidth > 0 ? zoneDeNote.width / implicitWidth : 1
            texte: composition.note
            taille: composition.salon ? 15 : 13
            couleur: "#8C8699"
        }
    }
}
