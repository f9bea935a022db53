import QtQuick
import Quelso

// The subtitle-offset band, in the chrome's place while it is open: who it
// is for and the value above, the scale from −2 s to +2 s below, and a grip
// over the scale that sets the value by tap or drag (a tap on the zero mark
// resets it). Texts are plain text.
//   BandeDecalage { etat: page.decalage; onSurPose: (s) => ...; onSurRemiseAZero: ...; onSurFermeture: ... }
Item {
    id: bande
    objectName: "bandeDecalage"

    property etatDuDecalage etat
    readonly property real secondes: etat.secondes
    readonly property bool fr: L10n.francais
    readonly property real hauteurVue: parent && parent.parent ? parent.parent.height : height
    readonly property var c: ReglesDeLaBande.cotes(bande, width, hauteurVue)
    readonly property real cote: c.cote
    readonly property real reserve: c.bas
    readonly property real largeurUtile: Math.max(0, width - 2 * cote)

    implicitHeight: hauteurVue

    // The viewer sets the offset, resets it, or closes the band.
    signal surPose(real secondes)
    signal surRemiseAZero()
    signal surFermeture()

    function _poser(s) { surPose(s) }
    function _zero() { surRemiseAZero() }
    function _fermer() { surFermeture() }

    // 1. A tap that nothing above takes closes the band.
    TapHandler {
        objectName: "fermetureDeLaBande"
        onTapped: bande._fermer()
    }

    // 2. The text row.
    Item {
        id: rangee
        x: bande.cote
        width: bande.largeurUtile
        height: Math.max(identite.implicitHeight, valeur.implicitHeight)
        y: bande.height - (bande.reserve + bande.c.ecartBande + bande.c.peigne + (bande.c.salon ? 16 : 13)) - height

        Column {
            id: identite
            objectName: "identiteDeLaBande"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: parent.width - valeur.width - 1.2 * bande.c.margeBande

            TexteCerne {
                width: parent.width
                texte: L10n.messages.playerSubtitles
                       + (bande.c.phrasesLongues && bande.etat.langue !== "" ? " · " + bande.etat.langue.toUpperCase() : "")
                style: ({ taille: bande.c.tailleSurtitre, poids: Font.DemiBold, espacement: 1.6, hauteurLigne: 1.25,
                          couleur: "#D9D5E3" })
            }
            Item { width: 1; height: 0.34 * bande.c.tailleSurtitre }
            TexteCerne {
                objectName: "titreDeLaBande"
                width: parent.width
                texte: L10n.messages.playerOffset
                style: ({ taille: bande.c.tailleTitre, poids: Font.DemiBold, espacement: -0.4, hauteurLigne: 1.12,
                          famille: "Outfit", couleur: "#F4F2F8" })
            }
            Item { width: 1; height: 0.28 * bande.c.tailleSurtitre }

            // The service line on its plate.
            Rectangle {
                id: aplat
                objectName: "ligneDeService"
                readonly property real t: bande.c.tailleService
                readonly property real demi: 0.5 * t
                readonly property int forme: bande.c.grandEcran
                    ? ReglesDeLaBande.ligneDeService(bande.fr, bande.c.salon, t, identite.width) : -1
                width: Math.min(identite.width, contenuService.implicitWidth + 2 * demi)
                height: contenuService.implicitHeight + 2 * 0.22 * t
                radius: 6
                color: Qt.rgba(0, 0, 0, 0.64)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.18)

                Row {
                    id: contenuService
                    x: aplat.demi
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property var style: ({ couleur: Qt.rgba(1, 1, 1, 0.94) })
                    readonly property real capTaille: bande.c.salon ? 11.5 : 10.5

                    component Mot: Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.94)
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, aplat.t)
                        font.weight: Font.DemiBold
                        lineHeight: 1.2
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    IconeRonde {
                        visible: aplat.forme >= 0
                        anchors.verticalCenter: parent.verticalCenter
                        nom: "chevron_left"; taille: 1.5 * aplat.t; couleur: Qt.rgba(1, 1, 1, 0.92)
                    }
                    IconeRonde {
                        visible: aplat.forme >= 0
                        anchors.verticalCenter: parent.verticalCenter
                        nom: "chevron_right"; taille: 1.5 * aplat.t; couleur: Qt.rgba(1, 1, 1, 0.92)
                    }
                    Item { visible: aplat.forme >= 0; width: 0.34 * aplat.t; height: 1 }
                    Mot {
                        objectName: "texteDeService"
                        text: aplat.forme < 0
                              ? ReglesDeLaBande.aideTactile(bande.fr, bande.c.phrasesLongues, aplat.t, identite.width)
                              : aplat.forme === 3 ? L10n.messages.player005S
                                                  : L10n.messages.player005SPerPress
                    }
                    Item { visible: aplat.forme === 0 || aplat.forme === 1; width: 0.62 * aplat.t; height: 1 }
                    ToucheClaire {
                        visible: aplat.forme === 0 || aplat.forme === 1
                        anchors.verticalCenter: parent.verticalCenter
                        taille: contenuService.capTaille; libelle: "0"
                    }
                    Item { visible: aplat.forme === 0 || aplat.forme === 1; width: 0.3 * aplat.t; height: 1 }
                    Mot {
                        visible: aplat.forme === 0 || aplat.forme === 1
                        text: L10n.messages.playerResets
                    }
                    Item { visible: aplat.forme === 0; width: 0.62 * aplat.t; height: 1 }
                    ToucheClaire {
                        visible: aplat.forme === 0
                        anchors.verticalCenter: parent.verticalCenter
                        taille: contenuService.capTaille
                        libelle: bande.c.salon ? "OK" : L10n.messages.playerEnter
                    }
                    Item { visible: aplat.forme === 0; width: 0.3 * aplat.t; height: 1 }
                    Mot {
                        visible: aplat.forme === 0
                        text: L10n.messages.playerConfirms
                    }
                }
            }
        }

        Column {
            id: valeur
            objectName: "valeurDeLaBande"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 0.4 * bande.largeurUtile
            spacing: 3

            TexteCerne {
                objectName: "texteDeLaValeur"
                width: parent.width
                alignement: Text.AlignRight
                texte: ReglesDeLaBande.texteDe(bande.fr, bande.secondes)
                style: ({ taille: bande.c.tailleValeur, poids: Font.DemiBold, hauteurLigne: 1.1, couleur: "#F4F2F8" })
            }
            TexteCerne {
                objectName: "indiceDeLaBande"
                width: parent.width
                alignement: Text.AlignRight
                texte: ReglesDeLaBande.indice(bande.fr, bande.secondes, bande.etat.aide,
                                              bande.etat.remisAZero, bande.c.phrasesLongues,
                                              parent.width, bande.c.tailleLegende)
                style: ({ taille: bande.c.tailleLegende, poids: Font.DemiBold, hauteurLigne: 1.2, couleur: "#D9D5E3" })
            }
        }
    }

    // 3. The scale.
    PeintreDecalage {
        objectName: "echelleDecalage"
        x: bande.cote
        width: bande.largeurUtile
        height: bande.c.peigne + bande.c.ecartBande
        y: bande.height - bande.reserve - height
        epaisseur: bande.c.ecartBande
        secondes: bande.secondes
        large: bande.width >= 500
        tailleDesBornes: 0.84 * bande.c.tailleService
        layer.enabled: true
    }

    // 4. The grip over the scale and the reserve below it.
    MouseArea {
        id: prise
        objectName: "priseEchelle"
        x: bande.cote
        width: bande.largeurUtile
        height: Math.max(bande.c.peigne + bande.c.ecartBande, 44) + bande.reserve
        y: bande.height - height
        preventStealing: true
        readonly property real w: width > 0 && isFinite(width) ? width : 1
        onPressed: (souris) => {
            if (Math.abs(souris.x - w / 2) > bande.c.peigne)
                bande._poser(ReglesDeLaBande.valeurEn(souris.x, w))
            else
                bande._zero()
        }
        onPositionChanged: (souris) => { if (pressed) bande._poser(ReglesDeLaBande.valeurEn(souris.x, w)) }
    }
}
