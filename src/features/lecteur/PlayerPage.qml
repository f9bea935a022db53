import QtQuick
import Quelso
import Quelso.Lecteur

// The page of "/player": a thin view over its state. Layer A holds the
// picture, the program's subtitle layer, the title logo and the tap zone;
// layer B (inset 5 % on a television) holds the curtain, the waiting wheel,
// the flash pill and the error view.
PlayerPageState {
    id: page

    property string ecran
    property var etatDeRoute
    property var arguments: ({})
    property bool dansLeShell: false
    readonly property real k: TorvSalon.facteur
    readonly property var cotesDeLaLigne: ReglesDeLaRive.cotesDeLaLigne(page, width, height)

    focus: true

    Rectangle { anchors.fill: parent; color: "black" }

    // ---- Layer A
    Item {
        id: coucheA
        anchors.fill: parent

        SurfaceVideo {
            objectName: "surfaceVideo"
            anchors.fill: parent
            controleur: page.controleurVideo
        }

        SoustitresQuelsoFlux {
            objectName: "soustitres"
            anchors.fill: parent
            enabled: false
            lecteur: page.service
        }

        Image {
            id: logoLance
            objectName: "logoDuLancement"
            readonly property rect cadre: page.width > 0 && page.height > 0 ? page.cadreDuLogo(page.width, page.height)
                                                                           : Qt.rect(0, 0, 0, 0)
            visible: page.logo !== "" && cadre.width > 0
            enabled: false
            x: cadre.x
            y: cadre.y
            width: cadre.width
            height: cadre.height
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
            verticalAlignment: Image.AlignBottom
            asynchronous: true
            source: page.logo
            opacity: page.logoVisible && status === Image.Ready ? 0.92 : 0
            Behavior on opacity { NumberAnimation { duration: 900; easing.type: Easing.OutCubic } }
        }

        MouseArea {
            objectName: "zoneDeLImage"
            anchors.fill: parent
            onClicked: (souris) => {
                if (page.clicSurLImage(Qt.point(souris.x, souris.y)))
                    page.basculerPleinEcran()
            }
        }

        // The chrome: the timeline edge, with the command line while the deck is open.
        EntreeDeLHabillage {
            id: entreeDeLHabillage
            objectName: "entreeDeLHabillage"
            anchors.fill: parent
            montre: page.habillageMontre

            HabillageLecteur {
                anchors.fill: parent
                montre: page.habillageMontre || entreeDeLHabillage.marche > 0
                rive: riveDuLecteur
            }
        }
    }

    Component {
        id: riveDuLecteur

        RiveLecteur {
            objectName: "riveLecteur"
            etat: page.etatRive
            contenu: page.contenuRive
            progression: page.progressionRive
            pupitreOuvert: page.pupitreOuvert
            pleinEcran: page.pleinEcran
            readonly property var lecturePause: ({
                icone: page.enLecture ? "pause" : "play_arrow",
                infobulle: page.enLecture ? (L10n.francais ? "Pause  (Espace)" : "Pause  (Space)")
                                          : (L10n.francais ? "Lecture  (Espace)" : "Play  (Space)"),
                taille: page.cotesDeLaLigne.iconeLecture,
                action: function() { page.basculerLecture() } })
            commandes: page.direct || page.cotesDeLaLigne.salon
                ? [lecturePause]
                : [lecturePause,
                   { icone: "replay", pas: -10, infobulle: L10n.francais ? "Reculer de 10 s" : "Back 10s",
                     action: function() { page.sauter(-10) } },
                   { icone: "forward", pas: 10, infobulle: L10n.francais ? "Avancer de 10 s" : "Forward 10s",
                     action: function() { page.sauter(10) } }]
            commandesReservees: page.direct || page.cotesDeLaLigne.salon ? 1 : 3
            volume: ({ niveau: page.niveauSonore, muet: page.muet,
                       infobulle: page.muet ? (L10n.francais ? "Rétablir le son  (M)" : "Unmute  (M)")
                                            : (L10n.francais ? "Muet  (M)" : "Mute  (M)"),
                       surMuet: function() { page.basculerMuet() },
                       surNiveau: function(n) { page.poserNiveauSonore(n) } })
            onSurSortie: page.sortir()
            onSurPleinEcran: page.basculerPleinEcran()
        }
    }

    // ---- Layer B
    Item {
        id: coucheB
        anchors.fill: parent
        readonly property bool tele: Televiseur.actif
        anchors.leftMargin: tele ? page.width * 0.05 : 0
        anchors.rightMargin: tele ? page.width * 0.05 : 0
        anchors.topMargin: tele ? page.height * 0.05 : 0
        anchors.bottomMargin: tele ? page.height * 0.05 : 0

        Loader {
            objectName: "rideau"
            anchors.fill: parent
            active: page.rideauMonte
            sourceComponent: RideauDuLecteur {
                fond: page.fondRideau
                logo: page.logo
                titre: page.titreRideau
                ligne: page.ligneRideau
                chaine: page.chaineRideau
                direct: page.direct
                opacity: page.rideauLeve ? 1 : 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: 320
                        easing.type: Easing.OutCubic
                        onRunningChanged: if (!running && !page.rideauLeve) page.finDuFonduDuRideau()
                    }
                }
            }
        }

        PiluleFlash {
            objectName: "flash"
            anchors.fill: parent
            message: page.messageFlash
            icone: page.iconeFlash
            haut: page.width, page.hautDeLOsdCentre(page.k)
        }

        Loader {
            objectName: "vueDErreur"
            anchors.fill: parent
            active: page.erreur !== ""
            sourceComponent: PlayerErrorView {
                message: page.erreur
                onReessayer: page.reessayer()
                onRetour: page.sortir()
                Keys.onEscapePressed: page.sortir()
                Keys.onBackPressed: page.sortir()
            }
        }
    }
}
