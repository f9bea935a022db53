import QtQuick
import Quelso

// The whole synopsis in a dialog: the clean title, the text scrolling when
// long, and "Fermer" focused on opening.
TorvFenetre {
    id: complet

    property int numero: 0
    readonly property real tailleDuTexte: 14.5
    readonly property var ouvert: ReglesPleinCadre.resumeOuvert(numero)

    objectName: "resumeComplet"
    largeurMax: 560
    retrait: Qt.size(0, 0)
    pose: PoseDuVerre.modale
    contenuPerso: Component {
        FocusScope {
            implicitWidth: 560
            implicitHeight: Math.min(520, colonne.implicitHeight + 24 + 18)
            focus: true

            Column {
                id: colonne
                x: 26
                y: 24
                width: parent.width - 52
                spacing: 0

                Text {
                    id: titreR
                    objectName: "titreDuResume"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: complet.ouvert.titre
                    wrapMode: Text.Wrap
                    font: complet.styleTitre.police
                    color: complet.styleTitre.couleur
                }
                Item { width: 1; height: 12 }
                Flickable {
                    id: defile
                    objectName: "defilementDuResume"
                    width: parent.width
                    height: Math.min(contentHeight, 520 - 24 - 18 - 12 - 16 - fermer.height - titreR.height)
                    contentHeight: texteComplet.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Text {
                        id: texteComplet
                        objectName: "texteComplet"
                        width: defile.width
                        textFormat: Text.PlainText
                        text: complet.ouvert.synopsis
                        wrapMode: Text.Wrap
                        color: "#D9D5E3"
                        font.family: "Outfit"
                        font.pixelSize: complet.tailleDuTexte
                        lineHeightMode: Text.FixedHeight
                        lineHeight: complet.tailleDuTexte * 1.5
                    }
                }
                Item { width: 1; height: 16 }
                Item {
                    width: parent.width
                    height: fermer.height
                    BoutonFiche {
                        id: fermer
                        objectName: "fermerLeResume"
                        anchors.right: parent.right
                        cotes: KitDeFiche.cotesConstantes()
                        libelle: L10n.messages.commonClose
                        focus: true
                        action: function() { if (complet.dialogue) complet.dialogue.fermer(true) }
                    }
                }
            }
        }
    }
}
