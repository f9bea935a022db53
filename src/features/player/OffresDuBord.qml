import QtQuick
import QtQuick.Controls
import Quelso

// The two offers at the bottom right, just above the timeline: the skip
// button during an episode's opening and the next-episode card near or at the
// end. Each listens to its own source (the whole-second position for the
// button, the card value for the card), so the seconds never rebuild the page.
// Texts are outside text: plain text only.
//   OffresDuBord { anchors.fill: parent; etat: page }
Item {
    id: offres

    required property var etat
    readonly property placeDesOffres place: (etat.width, etat.height, etat.placeDesOffres())
    readonly property bool salon: TorvSalon.salon
    readonly property bool focalisee: etat.offreFocalisee && ModeTelecommande.actif

    // The focus frame of an offer: a zoom and a ring while the remote has it.
    component CadreDInvite: Item {
        id: cadre
        property bool focalise
        default property alias contenu: anneau.contenu
        implicitWidth: anneau.implicitWidth
        implicitHeight: anneau.implicitHeight
        width: implicitWidth
        height: implicitHeight
        AnneauDuLecteur {
            id: anneau
            objectName: "anneauDInvite"
            actif: cadre.focalise
            scale: cadre.focalise ? (offres.salon ? 1.08 : 1.04) : 1
        }
    }

    // ---- Skip button
    Item {
        id: passer
        objectName: "boutonPasser"
        readonly property bool montre: offres.etat.passerIntroVisible
        x: offres.width - offres.place.droite - width
        y: offres.height - offres.place.bas - height
        width: Math.min(cadrePasser.width, offres.place.largeurMax)
        height: cadrePasser.height
        opacity: montre ? 1 : 0
        visible: opacity > 0
        enabled: montre
        Behavior on opacity { NumberAnimation { duration: 200 } }

        CadreDInvite {
            id: cadrePasser
            focalise: passer.montre && offres.focalisee
            CapsuleOffre {
                id: capsulePasser
                hauteur: offres.place.hauteur
                retrait: offres.place.retrait
                bordure: zonePasser.containsMouse ? 0.75 : 0
                Row {
                    id: lignePasser
                    spacing: 0.45 * offres.place.retrait
                    IconeRonde {
                        anchors.verticalCenter: parent.verticalCenter
                        nom: "skip_next"
                        taille: offres.place.icone
                        couleur: "#F4F2F8"
                    }
                    Text {
                        objectName: "libellePasser"
                        anchors.verticalCenter: parent.verticalCenter
                        // The button never grows past the offers' width: the label elides.
                        width: Math.min(implicitWidth, Math.max(0, offres.place.largeurMax
                                        - 2 * offres.place.retrait - offres.place.icone - lignePasser.spacing))
                        textFormat: Text.PlainText
                        text: L10n.messages.playerSkipIntro
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, offres.place.taille)
                        font.weight: 600
                        font.letterSpacing: 0.1
                        color: "#F4F2F8"
                    }
                }
            }
        }
        MouseArea {
            id: zonePasser
            objectName: "zonePasser"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: offres.etat.skipIntro()
        }
        Accessible.role: Accessible.Button
        Accessible.name: L10n.messages.playerSkipIntro
        Infobulle {
            visible: zonePasser.containsMouse
            text: L10n.messages.playerSkipIntroTip
            delay: 500
        }
    }

    // ---- Next-episode card
    Item {
        id: carte
        objectName: "carteDeSuite"
        readonly property vueDeLaCarteDeSuite c: offres.etat.carteDeSuite
        visible: c.present
        x: offres.width - offres.place.droite - width
        y: offres.height - offres.place.basCarte - height
        width: rangee.width
        height: rangee.height

        // The fill runs over one second towards the value one step ahead.
        property real remplissage: 0
        readonly property real cible: c.present ? c.cible : 0
        onCibleChanged: {
            animation.stop()
            remplissage = Math.max(0, Math.min(c.progression, cible))
            animation.to = cible
            animation.start()
        }
        NumberAnimation { id: animation; target: carte; property: "remplissage"; duration: 1000 }

        Row {
            id: rangee
            spacing: 0.6 * offres.place.retrait

            // The secondary control: a capsule, or a round × when the card is compact.
            Item {
                id: secondaire
                objectName: carte.c.compact ? "ecarterLOffre" : "capsuleSecondaire"
                anchors.verticalCenter: parent.verticalCenter
                width: capsuleSecondaire.width
                height: capsuleSecondaire.height
                CapsuleOffre {
                    id: capsuleSecondaire
                    hauteur: offres.place.hauteur
                    retrait: carte.c.compact ? 0 : offres.place.retrait
                    rond: carte.c.compact
                    bordure: zoneSecondaire.containsMouse ? 0.75 : 0
                    Item {
                        implicitWidth: carte.c.compact ? croix.implicitWidth : libelleSecondaire.implicitWidth
                        implicitHeight: carte.c.compact ? croix.implicitHeight : libelleSecondaire.implicitHeight
                        IconeRonde {
                            id: croix
                            visible: carte.c.compact
                            nom: "close"
                            taille: offres.place.icone
                            couleur: zoneSecondaire.containsMouse ? "#F4F2F8" : "#D9D5E3"
                        }
                        Text {
                            id: libelleSecondaire
                            objectName: "libelleSecondaire"
                            visible: !carte.c.compact
                            textFormat: Text.PlainText
                            text: carte.c.secondaire
                            maximumLineCount: 1
                            font.family: "Outfit"
                            font.pixelSize: Math.max(1, offres.place.taille)
                            font.weight: 600
                            font.letterSpacing: 0.1
                            color: zoneSecondaire.containsMouse ? "#F4F2F8" : "#D9D5E3"
                        }
                    }
                }
                MouseArea {
                    id: zoneSecondaire
                    objectName: "zoneSecondaire"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: offres.etat.retourSurLaCarte()
                }
                Accessible.role: Accessible.Button
                Accessible.name: carte.c.secondaire
                Infobulle {
                    visible: carte.c.compact && zoneSecondaire.containsMouse
                    text: carte.c.secondaire
                    delay: 500
                }
            }

            // The pill: the word, the countdown and its fill.
            CadreDInvite {
                anchors.verticalCenter: parent.verticalCenter
                focalise: offres.focalisee
                Item {
                    id: pleine
                    objectName: "pleineCliquable"
                    width: pilule.width
                    height: pilule.height
                    PilulePleine {
                        id: pilule
                        habillage: ({ hauteurOffre: offres.place.hauteur, retraitOffre: offres.place.retrait,
                                      tailleOffre: offres.place.taille, iconeOffre: offres.place.icone })
                        libelle: carte.c.mot
                        detail: carte.c.detail
                        reserve: carte.c.reserve
                        fraction: carte.remplissage
                    }
                    MouseArea {
                        id: zonePleine
                        objectName: "zonePleine"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: offres.etat.okSurLaCarte()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: carte.c.sousTitre
                    Infobulle {
                        visible: zonePleine.containsMouse
                        text: L10n.messages.playerPlayNextEpisode
                        delay: 500
                    }
                }
            }
        }
    }
}
