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
            // Through the picture cache, once it is known to be there: an
            // unreachable logo is simply not shown.
            AccesDAffiche { id: accesAuLogo; adresse: page.logo }
            source: accesAuLogo.prete !== "" && accesAuLogo.prete === page.logo
                    ? TorvImages.source(page.logo, 0) : ""
            opacity: page.logoVisible && status === Image.Ready ? 0.92 : 0
            Behavior on opacity { NumberAnimation { duration: 900; easing.type: Easing.OutCubic } }
        }

        // Three zones side by side, 3 : 4 : 3: the sides double-tap to seek
        // (or, with a mouse, to go full screen), every zone taps to play or pause.
        Item {
            id: zonesDeLImage
            objectName: "zoneDeLImage"
            anchors.fill: parent
            property bool toucherEnCours: false
            property real finDuToucher: 0

            // One tap handler per pointer kind, so that each knows its own.
            component Tape: TapHandler {
                required property Item zone
                property string sorte
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: (point) => {
                    if (!zone.attendLeDouble)
                        page.tapSurLImage(sorte, zone.x + point.position.x, point.position.y)
                    else if (tapCount === 1)
                        zone.attendre(sorte, zone.x + point.position.x, point.position.y)
                }
                onDoubleTapped: {
                    if (!zone.attendLeDouble)
                        return
                    zone.attente.stop()
                    page.doubleTapDeCote(zone.modelData.pas, sorte)
                }
            }

            Repeater {
                model: [{ pas: -10, x: 0, l: 0.3 }, { pas: 0, x: 0.3, l: 0.4 }, { pas: 10, x: 0.7, l: 0.3 }]
                delegate: Item {
                    id: zone
                    required property var modelData
                    objectName: "zoneTap" + (modelData.pas < 0 ? "Gauche" : modelData.pas > 0 ? "Droite" : "Centre")
                    x: zonesDeLImage.width * modelData.x
                    width: zonesDeLImage.width * modelData.l
                    height: zonesDeLImage.height
                    // A side zone of a non-live load waits for a possible
                    // double tap: its single tap acts once that time is over.
                    readonly property bool attendLeDouble: modelData.pas !== 0 && !page.direct
                    readonly property alias attente: attente
                    function attendre(sorte, x, y) {
                        attente.sorte = sorte
                        attente.px = x
                        attente.py = y
                        attente.restart()
                    }
                    Timer {
                        id: attente
                        property string sorte
                        property real px
                        property real py
                        interval: Qt.styleHints.mouseDoubleClickInterval
                        onTriggered: page.tapSurLImage(sorte, px, py)
                    }
                    Tape { zone: zone; sorte: "souris"; acceptedDevices: PointerDevice.Mouse }
                    Tape {
                        zone: zone
                        sorte: "toucher"
                        acceptedDevices: PointerDevice.TouchScreen
                        onPressedChanged: {
                            zonesDeLImage.toucherEnCours = pressed
                            zonesDeLImage.finDuToucher = Date.now()
                        }
                    }
                    Tape {
                        zone: zone
                        sorte: "autre"
                        acceptedDevices: PointerDevice.Stylus | PointerDevice.Airbrush | PointerDevice.Puck
                                         | PointerDevice.TouchPad
                    }
                }
            }

            WheelHandler {
                target: null
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: (roue) => page.molette(roue.angleDelta.y)
            }
        }

        // The up-next panel, under the chrome so that the command line stays reachable.
        Loader {
            id: suivants
            objectName: "panneauDesSuivants"
            anchors.fill: parent
            active: page.suivantsMontes
            sourceComponent: PanneauSuivants { etat: page; ouvert: page.suivantsOuverts }
        }

        // The chrome: the timeline edge, with the command line while the deck is open.
        EntreeDeLHabillage {
            id: entreeDeLHabillage
            objectName: "entreeDeLHabillage"
            anchors.fill: parent
            // The offset band slides in on the chrome's curve in the edge's place.
            montre: page.habillageMontre || page.decalage.ouvert
            onSurFin: if (!page.habillageMontre) page.finDuFonduDeLHabillage()

            HabillageLecteur {
                anchors.fill: parent
                montre: page.decalage.ouvert
                        || page.habillageMonte && (page.habillageMontre || entreeDeLHabillage.marche > 0)
                rive: riveDuLecteur
                decalage: page.decalage
                onSurPoseDuDecalage: (s) => page.poserDecalage(s)
                onSurRemiseAZeroDuDecalage: page.remettreDecalageAZero()
                onSurFermetureDuDecalage: page.fermerDecalage()
                bande: Component { BandeDecalage {} }
            }
        }

        // The skip button and the next-episode card, for an episode without an error.
        Loader {
            objectName: "offresDuBord"
            anchors.fill: parent
            active: page.offresPermises
            sourceComponent: OffresDuBord { etat: page }
        }

        // The pointer wakes the chrome; the cursor hides with it.
        HoverHandler {
            objectName: "survolDuLecteur"
            // A finger that lands is a tap, not a hover.
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
            cursorShape: page.curseurCache ? Qt.BlankCursor : Qt.ArrowCursor
            // The scene changing under a resting pointer is no movement.
            property point dernier: Qt.point(-1, -1)
            onPointChanged: {
                if (!hovered || (point.position.x === dernier.x && point.position.y === dernier.y))
                    return
                dernier = point.position
                // The platform follows an unclaimed touch with a pointer of
                // its own: that is the finger, not the mouse.
                if (zonesDeLImage.toucherEnCours || Date.now() - zonesDeLImage.finDuToucher < 500)
                    return
                page.survol()
            }
        }

        // The volume or seek box at the top right.
        Rectangle {
            id: osd
            objectName: "osdDuLecteur"
            readonly property bool montre: page.osdVolume >= 0 || page.osdSautVisible
            readonly property real k: page.k
            anchors.right: parent.right
            anchors.rightMargin: 24 * k
            y: (page.width, page.habillageMontre, TorvCoinFenetre.hautDessous(24 * k))
            width: contenuOsd.implicitWidth + 28 * k
            height: contenuOsd.implicitHeight + 20 * k
            radius: 10
            color: Qt.rgba(0.04, 0.04, 0.06, 0.72)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.14)
            opacity: montre ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 140 } }

            Item {
                id: contenuOsd
                anchors.centerIn: parent
                implicitWidth: page.osdVolume >= 0 ? rangeeVolume.implicitWidth : saut.implicitWidth
                implicitHeight: page.osdVolume >= 0 ? rangeeVolume.implicitHeight : saut.implicitHeight

                Row {
                    id: rangeeVolume
                    visible: page.osdVolume >= 0
                    spacing: 10 * osd.k
                    IconeRonde {
                        anchors.verticalCenter: parent.verticalCenter
                        nom: page.osdVolume > 0 ? "volume_up" : "volume_off"
                        taille: 18 * osd.k
                        couleur: "#F4F2F8"
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 90 * osd.k
                        height: 4 * osd.k
                        radius: 2
                        color: Qt.rgba(1, 1, 1, 0.2)
                        Rectangle {
                            width: parent.width * Math.max(0, Math.min(1, page.osdVolume / 130))
                            height: parent.height
                            radius: 2
                            color: "#F4F2F8"
                        }
                    }
                    Text {
                        objectName: "niveauOsd"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: Math.round(Math.max(0, page.osdVolume)) + " %"
                        color: "#F4F2F8"
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, 12.5 * osd.k)
                        font.weight: Font.DemiBold
                    }
                }
                OsdDeSaut {
                    id: saut
                    visible: page.osdVolume < 0 && page.osdSautPas > 0
                    total: page.osdSautTotal
                    pas: page.osdSautPas
                    k: osd.k
                }
            }
        }
    }

    Component {
        id: riveDuLecteur

        RiveLecteur {
            objectName: "riveLecteur"
            readonly property habillageDeLaRive h: (page.contenuRive, page.enLecture, page.habillageMontre, page.pupitreOuvert,
                                      page.cibleDuDefilement, page.attenteApercu, page.pleinEcran, page.osdVolume,
                                      page.niveauSonore, page.muet, page.progressionRive, L10n.francais, page.habillage())
            etat: h.etat
            contenu: page.contenuRive
            reperes: page.reperes
            progression: h.progression
            tampon: h.tampon
            attente: h.attente
            pupitreOuvert: h.pupitreOuvert
            animationDesSuivants: suivants.item ? suivants.item.t : 0
            pleinEcran: h.pleinEcran
            voisines: h.voisines
            minuteur: page.minuteurRestant
            chapitre: h.chapitre
            suivantsEnBas: h.suivantsEnBas
            pastilles: (L10n.francais, page.pastilles)
            motsPlanifies: (L10n.francais, page.motsPlanifies)
            parcours: page.parcours
            panneauAuClavier: page.panneauAuClavier
            commandes: (page.enLecture, L10n.francais, Array.from(page.commandesDuPupitre, c => ({
                icone: c.icone, infobulle: c.infobulle, pas: c.pas || undefined, taille: c.taille || undefined,
                action: function() { page.activerCommande(c.numero) } })))
            commandesReservees: page.commandesReservees
            onSurMot: (i) => page.toucherUnMot(i)
            volume: ({ niveau: h.niveau, muet: h.muet, infobulle: h.infobulle,
                       surMuet: function() { page.basculerMuet() },
                       surNiveau: function(n) { page.poserNiveauSonore(n) } })
            onSurSortie: page.sortir()
            onSurPleinEcran: { page.survol(); page.basculerPleinEcran() }
            onSurPointeur: (dedans) => page.surLaLigne(dedans)
            onSurPrise: (f) => { if (!page.direct) page.prendreBarre(f) }
            onSurVisee: (f) => { if (!page.direct) page.viserBarre(f) }
            onSurLacher: (f) => { if (!page.direct) page.lacherBarre(f) }
        }
    }

    // The channel number typed, or the unknown-channel notice.
    ZapOsd {
        objectName: "zapOsd"
        visible: page.zapChiffres !== "" || page.zapInconnue
        enabled: false
        chiffres: page.zapChiffres
        inconnue: page.zapInconnue
        k: page.k
        x: page.width - width - 24 * page.k
        y: (page.width, TorvCoinFenetre.hautDessous(24 * page.k))
        width: implicitWidth
        height: implicitHeight
    }

    // The channel panel slides in from the right edge.
    Item {
        id: emplacementDesChaines
        objectName: "emplacementDesChaines"
        width: 280 * page.k
        height: page.height
        x: page.width - (page.panneauDesChainesOuvert ? width : 0)
        Behavior on x {
            NumberAnimation {
                duration: 200
                easing.type: Easing.OutCubic
                onRunningChanged: if (!running) page.finDuGlissementDesChaines()
            }
        }
        Loader {
            objectName: "panneauDesChaines"
            anchors.fill: parent
            active: page.panneauDesChainesMonte
            sourceComponent: PanneauDesChaines {
                chaines: page.chainesDuPanneau
                courante: page.chaineCourante
                selection: page.selectionDuPanneau
                k: page.k
                onSurChoix: (i) => page.ouvrirChaineDuPanneau(i)
                onSurFermeture: page.basculerPanneauDesChaines()
            }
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

        // Below the edge's top row, so that the back door stays in reach.
        Loader {
            objectName: "statistiques"
            x: 24 * page.k
            y: (page.width, page.height, Math.max(24 * page.k, page.basDuHautDeLaRive() + 12 * page.k - coucheB.y))
            active: page.statsVisibles
            sourceComponent: StatsPanel { service: page.service; k: page.k }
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
