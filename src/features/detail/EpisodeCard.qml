import QtQuick
import Quelso

// One episode of the episodes section: picture (or the spoiler curtain),
// number, title, duration or time left, a line of synopsis, the watched or
// in-progress mark, the progress line, and round buttons for the download
// and the options menu. A press plays the episode, or reveals it when the
// spoiler guard masks it.
//   EpisodeCard { cotes: c; etat: etatDeLaSection; donnees: { cle, titre, … }; contexte: page }
TorvFocusable {
    id: carte

    property var cotes: KitDeFiche.cotesConstantes()
    property var etat: null
    // One card of the section's `vue` (a carteDEpisode), or an empty object.
    property var donnees: ({})
    property bool avecProfil: false
    property Item contexte: null
    property bool allume: false
    property bool survolee: false

    readonly property string cle: donnees.cle || ""
    readonly property real s: cotes.echelle
    readonly property real largeurContenu: Math.max(0, cotes.largeur - 2 * cotes.marge)
    readonly property real largeurVignette: Math.max(0, Math.min(172.8 * s, 0.36 * (largeurContenu - 19.2 * s)))
    readonly property real hauteurVignette: largeurVignette * 9 / 16
    readonly property real hauteur: 2 * 9.6 * s + hauteurVignette
    readonly property bool large: largeurContenu >= 520
    readonly property bool avecTelechargement: avecProfil && !!donnees.telechargement
                                               && donnees.telechargement.icone !== ""
    readonly property var bouton: donnees.telechargement || ({})

    objectName: "episode"
    zoom: true
    rayon: 12.8 * s
    primaireSeulement: true
    avecAppuiLong: true
    Accessible.role: Accessible.Button
    Accessible.name: donnees.titre || ""

    onActive: carte.activer()
    onAppuiLong: carte.ouvrirLeMenu()
    onFocusChange: (focalise) => carte.allume = focalise || carte.survolee

    function activer() {
        if (carte.etat)
            carte.etat.activer(carte.cle, carte.contexte)
    }
    function ouvrirLeMenu() {
        if (!carte.etat || !carte.avecProfil)
            return
        const entrees = carte.etat.entreesDuMenu(carte.cle)
        if (!entrees || entrees.length === 0)
            return
        const ancre = options.visible && options.Window.window ? options : fond
        const etat = carte.etat
        const cle = carte.cle
        const contexte = carte.contexte
        TorvCouches.menuPres(ancre, entrees, function(valeur) {
            // A dismissed menu, or a card gone meanwhile, chooses nothing.
            if (valeur !== undefined && valeur !== null && carte.visible && carte.Window.window)
                etat.choisir(cle, String(valeur), contexte)
        }, "#1C1A24", 20)
    }
    function telecharger() {
        if (carte.etat && carte.etat.telecharger(carte.cle))
            carte.ouvrirLeMenu()
    }

    // Left and right move between the card and its round buttons.
    Keys.onPressed: (evenement) => {
        if (evenement.key !== Qt.Key_Left && evenement.key !== Qt.Key_Right)
            return
        const ordre = [carte]
        if (telechargement.visible)
            ordre.push(telechargement)
        if (options.visible)
            ordre.push(options)
        let focus = -1
        for (let i = ordre.length - 1; i >= 0; --i) {
            if (ordre[i].activeFocus) {
                focus = i
                break
            }
        }
        const r = carte.etat ? carte.etat.surFleche(focus, ordre.length, evenement.key === Qt.Key_Right)
                                : { traitee: false, focus: -1 }
        if (r.focus >= 0 && r.focus !== focus)
            ordre[r.focus].forceActiveFocus()
        evenement.accepted = r.traitee
    }

    Rectangle {
        id: fond
        implicitWidth: carte.cotes.largeurUtile
        implicitHeight: carte.hauteur
        width: carte.width - 6
        height: carte.hauteur
        radius: carte.rayon
        color: carte.allume || carte.donnees.prochain ? "#14131A" : "transparent"
        scale: appui.enfonce ? 0.97 : 1.0
        Behavior on scale { NumberAnimation { duration: appui.enfonce ? 90 : 200; easing.type: Easing.OutCubic } }

        AppuiCarte { id: appui }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.PointingHandCursor
            onEntered: { carte.survolee = true; carte.allume = true }
            onExited: { carte.survolee = false; carte.allume = carte.focalise }
            onPressed: (souris) => { if (souris.button === Qt.LeftButton) appui.enfoncer() }
            onReleased: appui.relacher()
            onCanceled: appui.annulerAppui()
            onClicked: (souris) => {
                if (souris.button === Qt.RightButton)
                    carte.ouvrirLeMenu()
                else
                    carte.activer()
            }
        }

        Row {
            id: rangee
            x: 9.6 * carte.s
            y: 9.6 * carte.s
            width: parent.width - 2 * 9.6 * carte.s
            height: carte.hauteurVignette
            spacing: 16 * carte.s

            Item {
                id: vignette
                objectName: "vignette"
                width: carte.largeurVignette
                height: carte.hauteurVignette
                Loader {
                    anchors.fill: parent
                    active: carte.donnees.masque === true
                    sourceComponent: RideauEpisode {}
                }
                Loader {
                    anchors.fill: parent
                    active: carte.donnees.masque !== true
                    sourceComponent: Item {
                        TorvImage {
                            anchors.fill: parent
                            adresse: carte.donnees.adresse || ""
                            adressesDeSecours: carte.donnees.secours || []
                            titre: carte.donnees.titre || ""
                            largeurDecodage: carte.largeurVignette
                        }
                        TorvProgress {
                            visible: carte.donnees.progression >= 0
                            x: 9.6 * carte.s
                            width: parent.width - 2 * 9.6 * carte.s
                            y: parent.height - 8 * carte.s - hauteur
                            hauteur: 2
                            fraction: visible ? carte.donnees.progression : 0
                            piste: "#CC000000"
                            remplissage: carte.donnees.vu ? "#8C8699" : "#9B7BFF"
                        }
                        Rectangle {
                            objectName: "pastilleLecture"
                            visible: carte.allume
                            anchors.centerIn: parent
                            width: 32 * carte.s
                            height: width
                            radius: width / 2
                            color: "#8C0B0A0F"
                            border.width: 1
                            border.color: "#66F4F2F8"
                            IconeRonde {
                                anchors.centerIn: parent
                                nom: "play_arrow"
                                taille: 14.4 * carte.s
                                couleur: "#F4F2F8"
                            }
                        }
                    }
                }
            }

            TexteDEpisode {
                id: texte
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, rangee.width - vignette.width - rangee.spacing
                                   - (carte.large && ronds.implicitWidth > 0 ? ronds.implicitWidth + 9.6 * carte.s : 0))
                cotes: carte.cotes
                numero: carte.donnees.numero >= 0 ? carte.donnees.numero : null
                titre: carte.donnees.titre || ""
                duree: carte.donnees.duree
                synopsis: carte.donnees.synopsis
                masque: carte.donnees.masque === true
                marque: carte.donnees.marque || ""
                avecRonds: !carte.large && ronds.implicitWidth > 0
            }
        }

        // At 520 and wider the buttons close the row; narrower, they go to the text's bottom row.
        Row {
            id: ronds
            parent: carte.large ? fond : texte.emplacement
            x: carte.large && parent ? parent.width - width - 9.6 * carte.s : 0
            y: parent ? (parent.height - height) / 2 : 0
            spacing: 0
            RondDEpisode {
                id: telechargement
                objectName: "telecharger"
                visible: carte.avecTelechargement
                cotes: carte.cotes
                icone: carte.bouton.icone || "download"
                libelle: carte.bouton.libelle || ""
                actif: carte.bouton.actif === true
                action: function() { carte.telecharger() }
            }
            RondDEpisode {
                id: options
                objectName: "options"
                visible: carte.avecProfil
                cotes: carte.cotes
                icone: "more_horiz"
                libelle: "Options"
                action: function() { carte.ouvrirLeMenu() }
            }
        }
    }
}
