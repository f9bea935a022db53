import QtQuick
import Quelso

// Asks whether a whole series is to be marked watched (or unwatched) for the
// profile: "Annuler" focused on opening closes with false, the other pill with true.
TorvFenetre {
    id: confirmation

    property int numero: 0
    readonly property var textes: ReglesDeSections.textesToutVuOuverts(numero)

    objectName: "confirmationToutVu"
    largeurMax: 560
    retrait: Qt.size(0, 0)
    pose: PoseDuVerre.modale
    contenuPerso: Component {
        FocusScope {
            implicitWidth: 420
            implicitHeight: colonne.implicitHeight + 24 + 20
            focus: true

            Column {
                id: colonne
                x: 26
                y: 24
                width: parent.width - 52
                Text {
                    objectName: "titreToutVu"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: confirmation.textes.titre
                    wrapMode: Text.Wrap
                    font: confirmation.styleTitre.police
                    color: confirmation.styleTitre.couleur
                }
                Item { width: 1; height: 10 }
                Text {
                    objectName: "corpsToutVu"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: confirmation.textes.corps
                    wrapMode: Text.Wrap
                    font: confirmation.styleCorps.police
                    color: confirmation.styleCorps.couleur
                }
                Item { width: 1; height: 22 }
                Flow {
                    width: parent.width
                    spacing: 10
                    layoutDirection: Qt.RightToLeft
                    // Right to left: the confirming pill stands last, at the end.
                    PiluleEpuree {
                        objectName: "confirmerToutVu"
                        libelle: confirmation.textes.confirmer
                        action: function() { if (confirmation.dialogue) confirmation.dialogue.fermer(true) }
                    }
                    PiluleEpuree {
                        objectName: "annulerToutVu"
                        libelle: confirmation.textes.annuler
                        focusInitial: true
                        focus: true
                        action: function() { if (confirmation.dialogue) confirmation.dialogue.fermer(false) }
                    }
                }
            }
        }
    }
}
