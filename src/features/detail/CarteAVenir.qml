import QtQuick
import Quelso

// The announced episode, not yet on the panel: "Bientôt" in place of the
// picture, its number, name, duration and synopsis, and its air date. It
// cannot take the focus.
Item {
    id: carte

    property var cotes: KitDeFiche.cotesConstantes()
    property annonceDEpisode annonce
    property real largeurVignette: 100

    readonly property real s: cotes.echelle
    objectName: "carteAVenir"
    implicitHeight: rangee.implicitHeight + 2 * 9.6 * s
    activeFocusOnTab: false

    Row {
        id: rangee
        x: 9.6 * carte.s
        y: 9.6 * carte.s
        width: carte.width - 2 * 9.6 * carte.s
        spacing: 16 * carte.s
        Rectangle {
            width: carte.largeurVignette
            height: width * 9 / 16
            radius: 12
            color: "#14131A"
            border.width: 1
            border.color: "#2A2733"
            Row {
                anchors.centerIn: parent
                spacing: 4.8 * carte.s
                IconeRonde {
                    anchors.verticalCenter: parent.verticalCenter
                    nom: "schedule"
                    taille: 9.6 * carte.s
                    couleur: "#A9A3B8"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: L10n.messages.detailComingSoon
                    color: "#D9D5E3"
                    font.family: "Outfit"
                    font.pixelSize: Math.max(1, 9.6 * carte.s)
                    font.weight: Font.Medium
                }
            }
        }
        TexteDEpisode {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, rangee.width - carte.largeurVignette - rangee.spacing)
            cotes: carte.cotes
            numero: carte.annonce.numero
            titre: carte.annonce.titre
            duree: carte.annonce.duree
            synopsis: carte.annonce.synopsis
            ligneEnPlus: L10n.messages.detailAvailableOn(carte.annonce.date)
        }
    }
}
