import QtQuick
import Quelso

// The whole home of a catalogue that holds live channels but no film and no
// series: a header that says so, with a way to all channels, then the rail of
// channels. `etat` is the home page's state.
Flickable {
    id: accueil

    property var etat: null
    readonly property var chaines: etat ? etat.chainesSeules : []
    readonly property real marge: Theme.page(Window.width > 0 ? Window.width : width)
    readonly property real hauteurEcran: Window.height > 0 ? Window.height : height

    objectName: "accueilTelevision"
    contentWidth: width
    contentHeight: colonne.height
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: colonne
        width: accueil.width

        Item {
            id: entete
            objectName: "enteteTelevision"
            width: accueil.width
            height: ReglesDeLAccueil.hauteurEnTeteTelevision(accueil.hauteurEcran)

            // A faint light from the top.
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.06) }
                    GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
                }
            }
            // A darkening from the left that fades out at 70 % of the width.
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.55) }
                    GradientStop { position: 0.7; color: Qt.rgba(0, 0, 0, 0) }
                }
            }

            Column {
                x: accueil.marge
                width: Math.max(0, accueil.width - 2 * accueil.marge)
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 44

                Text {
                    objectName: "surtitreDirect"
                    textFormat: Text.PlainText
                    text: L10n.messages.playerLiveBadge
                    color: TorvSalon.texte.bodySmall.couleur
                    font.family: TorvSalon.texte.bodySmall.police.family
                    font.pixelSize: TorvSalon.texte.bodySmall.police.pixelSize
                    font.weight: Font.DemiBold
                    font.letterSpacing: 3
                }
                Item { width: 1; height: 10 }
                Salutation {
                    width: parent.width
                    elide: Text.ElideRight
                    color: TorvSalon.texte.displayLarge.couleur
                    font.family: TorvSalon.texte.displayLarge.police.family
                    font.pixelSize: TorvSalon.texte.displayLarge.police.pixelSize
                    font.weight: Font.DemiBold
                }
                Item { width: 1; height: 12 }
                Text {
                    width: Math.min(560, parent.width)
                    wrapMode: Text.WordWrap
                    lineHeight: 1.5
                    textFormat: Text.PlainText
                    text: L10n.messages.homeTvOnlySourceNote
                    color: TorvPalette.texteDoux
                    font.family: "Outfit"
                    font.pixelSize: TorvSalon.texte.bodyMedium.police.pixelSize
                }
                Item { width: 1; height: 24 }
                BoutonPleinAccueil {
                    objectName: "toutesLesChaines"
                    icone: "live_tv"
                    tailleIcone: 20
                    mot: L10n.messages.guideAllChannels
                    action: function() { TorvRouteur.go("/live") }
                }
            }
        }

        Item { width: 1; height: 8 }

        MediaRail {
            objectName: "railDesChaines"
            width: accueil.width
            titre: L10n.messages.homeTvChannels
            nombre: accueil.chaines.length
            hauteur: 168
            delegue: Component {
                TvChannelCard {
                    required property int index
                    objectName: "carteDeChaine" + index
                    nom: accueil.chaines[index] ? accueil.chaines[index].nom : ""
                    nomAffiche: accueil.chaines[index] ? accueil.chaines[index].nomAffiche : undefined
                    logo: accueil.chaines[index] ? accueil.chaines[index].logo : ""
                    action: function() { if (accueil.etat) accueil.etat.jouerChaineSeule(index) }
                }
            }
        }

        Item { width: 1; height: 48 }
    }
}
