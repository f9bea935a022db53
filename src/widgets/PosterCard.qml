import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// A film or series poster card: a 2:3 picture with rounded corners and a title
// block. Resting on it starts `approche` (100 ms under the pointer, 150 ms
// under keyboard or remote focus, at once on a press); a click or OK runs
// `touchee`. Its animations run only while it is or just was hovered, focused or pressed.
//   PosterCard { titre: t; adresseAffiche: a; onTouchee: ouvrir(); onApproche: precharger() }
TorvFocusable {
    id: carte

    property string titre
    property string adresseAffiche
    property var annee: undefined
    property var adressesDeSecours: []
    property string sousTitre
    // A function without arguments, or null: when given, a remove button.
    property var retirer: null
    property string infoRetirer
    // A function returning a list of PosterAction, or null: when given, a menu.
    property var menu: null
    property bool vu: false
    property var largeur: undefined
    property bool avecBlocTitre: true

    signal touchee()
    signal approche()

    readonly property real k: TorvSalon.facteur
    readonly property real largeurCarte: largeur !== undefined && largeur !== null ? largeur : 150 * k
    readonly property real hauteurAffiche: (largeurCarte - 2 * 1.4) * 3 / 2 + 2 * 1.4
    readonly property real hauteurBloc: ReglesDesCartes.titleBlockHeightOf(k)

    property bool entree: false
    property bool focalise: false
    property bool vivant: false
    readonly property bool enfonce: appui.enfonce
    readonly property bool souleve: entree && !(focalise && ModeTelecommande.actif)

    // Where each animation goes (`vers`); at rest every value stands at its start.
    readonly property real cibleZoom: entree ? 1.06 : 1
    readonly property real cibleEchelle: enfonce ? 0.97 : souleve ? 1.035 : 1
    readonly property real cibleLevee: souleve ? -0.014 * hauteurAffiche : 0
    readonly property real cibleSurvol: entree ? 1 : 0
    property real zoomImage: 1
    property real echelleCarte: 1
    property real levee: 0
    property real survol: 0
    property real voileVu: 0.42

    onEntreeChanged: if (entree) vivant = true
    onEnfonceChanged: if (enfonce) vivant = true

    // Once neither entered nor pressed and back at 1.0, after the current frame, the animations go.
    function finDUnMouvement() {
        Qt.callLater(function() {
            if (!carte.entree && !carte.enfonce && carte.zoomImage === 1 && carte.echelleCarte === 1)
                carte.vivant = false
        })
    }

    AppuiCarte { id: appui }
    ApprocheDeCarte {
        id: approcheur
        onApproche: carte.approche()
    }

    zoom: true
    rayon: 15
    autofocus: false
    peutFocaliser: true
    primaireSeulement: false
    avecAppuiLong: Televiseur.actif && carte.menu !== null
    onActive: carte.touchee()
    onAppuiLong: MenuDeCarte.appuiLong(carte, carte.menu)()
    onFocusChange: (f) => {
        carte.focalise = f
        carte.entree = f
        approcheur.focusChange(f)
    }

    function ouvrirMenu(x, y) {
        return MenuDeCarte.auPointeur(carte, carte.menu, x, y)
    }

    Item {
        id: corps
        implicitWidth: carte.largeurCarte
        implicitHeight: carte.hauteurAffiche + (carte.avecBlocTitre ? carte.hauteurBloc : 0)

        Item {
            id: cadreAffiche
            width: parent.width
            height: carte.hauteurAffiche
            scale: carte.echelleCarte
            transform: Translate { y: carte.levee }

            // The frame, 1.4 outside the poster: a light rim and a thin halo on hover.
            Rectangle {
                objectName: "cadre"
                anchors.fill: parent
                anchors.margins: -(1 + carte.survol)
                radius: 13.4 + 1 + carte.survol
                color: "transparent"
                border.width: 1 + carte.survol
                border.color: Qt.rgba(1, 1, 1, (0x12 + (0x24 - 0x12) * carte.survol) / 255)
            }
            Rectangle {
                anchors.fill: parent
                radius: 13.4
                color: Qt.rgba(1, 1, 1, 0.35 * carte.survol)
            }

            Item {
                id: affiche
                objectName: "affiche"
                anchors.fill: parent
                anchors.margins: 1.4
                // At rest the picture, its veil and its plate round their own
                // corners; only a zoomed picture, larger than its frame, is cut
                // by a mask (one card at a time: the one under the pointer or focus).
                layer.enabled: carte.vivant
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: affiche.width
                        height: affiche.height
                        radius: 12
                    }
                }

                TorvImage {
                    id: image
                    objectName: "image"
                    anchors.fill: parent
                    adresse: carte.adresseAffiche
                    titre: carte.titre
                    adressesDeSecours: carte.adressesDeSecours
                    largeurDecodage: carte.largeurCarte
                    annee: carte.annee
                    rayon: 12
                    scale: carte.zoomImage
                }
                Rectangle {
                    objectName: "voileVu"
                    anchors.fill: parent
                    visible: carte.vu
                    radius: 12
                    color: "black"
                    opacity: carte.voileVu
                }
                Row {
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: 6
                    anchors.rightMargin: 6
                    visible: carte.vu || carte.retirer !== null

                    Item {
                        visible: carte.vu
                        width: coche.width + 4
                        height: coche.height + 4
                        SeenTick { id: coche; objectName: "coche"; x: 2; y: 2 }
                    }
                    Item {
                        id: revele
                        property real facteur: carte.entree ? 1 : 0
                        Behavior on facteur { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
                        visible: carte.retirer !== null && !Televiseur.actif && carte.vivant
                        width: (6 + ReglesDesCartes.tailleBoutonRetirer) * facteur
                        height: ReglesDesCartes.tailleBoutonRetirer
                        clip: true

                        Rectangle {
                            id: croix
                            objectName: "retirer"
                            x: revele.width - width
                            width: ReglesDesCartes.tailleBoutonRetirer
                            height: width
                            radius: width / 2
                            color: "#B80B0A0F"
                            border.width: 1
                            border.color: "#FF4A4655"
                            IconeRonde {
                                anchors.centerIn: parent
                                nom: "close"
                                taille: 15
                                couleur: TorvPalette.texte
                            }
                            MouseArea {
                                id: zoneCroix
                                anchors.fill: parent
                                enabled: carte.entree
                                cursorShape: Qt.PointingHandCursor
                                onClicked: if (typeof carte.retirer === "function") carte.retirer()
                                // Made only while the pointer is on the cross:
                                // every card has a cross, few are ever hovered.
                                Loader {
                                    anchors.fill: parent
                                    active: survolCroix.hovered && carte.infoRetirer !== ""
                                    sourceComponent: Item {
                                        Infobulle {
                                            visible: true
                                            text: carte.infoRetirer
                                        }
                                    }
                                }
                            }
                            HoverHandler { id: survolCroix }
                        }
                    }
                }
            }
        }

        BlocTitre {
            objectName: "blocTitre"
            visible: carte.avecBlocTitre
            y: carte.hauteurAffiche
            width: parent.width
            hauteur: carte.hauteurBloc

            Text {
                objectName: "titreCarte"
                width: parent.width
                textFormat: Text.PlainText
                text: carte.titre
                maximumLineCount: 1
                elide: Text.ElideRight
                color: TorvPalette.texte
                font.family: "Outfit"
                font.pixelSize: 14 * carte.k
                font.weight: Font.Medium
            }
            Text {
                objectName: "sousTitreCarte"
                visible: carte.sousTitre !== ""
                width: parent.width
                textFormat: Text.PlainText
                text: carte.sousTitre
                maximumLineCount: 1
                elide: Text.ElideRight
                color: TorvPalette.texteTertiaire
                font.family: "Outfit"
                font.pixelSize: 12 * carte.k
                font.weight: Font.Normal
            }
        }

        MouseArea {
            objectName: "zoneCarte"
            anchors.fill: parent
            z: -1
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onEntered: {
                carte.entree = true
                approcheur.pointeurEntre()
            }
            onExited: {
                approcheur.pointeurSort()
                carte.entree = false
            }
            onPressed: (souris) => {
                if (souris.button === Qt.LeftButton) {
                    appui.enfoncer()
                    approcheur.appui()
                }
            }
            onReleased: (souris) => {
                if (souris.button === Qt.LeftButton)
                    appui.relacher()
            }
            onCanceled: appui.annulerAppui()
            onClicked: (souris) => {
                if (souris.button === Qt.RightButton) {
                    const p = mapToItem(null, souris.x, souris.y)
                    carte.ouvrirMenu(p.x, p.y)
                } else {
                    carte.touchee()
                }
            }
            onPressAndHold: (souris) => {
                if (carte.menu !== null) {
                    const p = mapToItem(null, souris.x, souris.y)
                    carte.ouvrirMenu(p.x, p.y)
                }
            }
        }

        // The card's four animations exist only while it is alive.
        Loader {
            id: mouvements
            active: carte.vivant
            sourceComponent: QtObject {
                id: moteur
                // Moves one animation towards its target, from where it stands.
                function vers(animation, cible, duree) {
                    animation.duration = duree
                    if (animation.to === cible && (animation.running || carte[animation.property] === cible))
                        return
                    animation.stop()
                    animation.from = carte[animation.property]
                    animation.to = cible
                    animation.start()
                }
                function bouger() {
                    vers(zoom, carte.cibleZoom, 320)
                    vers(echelle, carte.cibleEchelle, carte.enfonce ? 90 : 200)
                    vers(levee, carte.cibleLevee, 200)
                    vers(survol, carte.cibleSurvol, 200)
                    vers(voile, carte.entree ? 0.12 : 0.42, 200)
                }
                property var zoom: NumberAnimation {
                    target: carte; property: "zoomImage"; easing.type: Easing.OutCubic
                    onFinished: carte.finDUnMouvement()
                }
                property var echelle: NumberAnimation {
                    target: carte; property: "echelleCarte"; easing.type: Easing.OutCubic
                    onFinished: carte.finDUnMouvement()
                }
                property var levee: NumberAnimation { target: carte; property: "levee"; easing.type: Easing.OutCubic }
                property var survol: NumberAnimation { target: carte; property: "survol"; easing.type: Easing.OutCubic }
                property var voile: NumberAnimation { target: carte; property: "voileVu"; easing.type: Easing.OutCubic }
                property var suivi: Connections {
                    target: carte
                    function onCibleZoomChanged() { moteur.bouger() }
                    function onCibleEchelleChanged() { moteur.bouger() }
                    function onCibleLeveeChanged() { moteur.bouger() }
                    function onEntreeChanged() { moteur.bouger() }
                }
                Component.onCompleted: bouger()
            }
        }
    }
}
