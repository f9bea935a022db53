import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// A live channel of the home screen's live rail: its logo on a dark card, and
// a band at its foot with the channel's name and what is on now (minutes left
// and a red progress line), what comes next, or that it is live. Only the band
// is rebuilt when the home screen's tick changes.
//   TorvAntennaCard { chaine: ({ name: n, logo: l, archive: 7 }); largeur: 220
//                     programmes: function() { return [maintenant, suivant] }; tic: accueil.tic }
TorvFocusable {
    id: carte

    // A channel row: `name`, `logo` and `archive` are read.
    property var chaine: ({})
    property real largeur: 220
    // Returns [programme now, programme next]; each {titre, debut, fin} or null.
    property var programmes: null
    property int tic: 0
    property bool surligne: false

    signal touchee()

    readonly property real k: TorvSalon.facteur
    readonly property real hauteurBande: Antenne.hauteurBande(k) + 0 * MesureTexte.facteurDeTexte
    readonly property real hauteurCarte: Antenne.hauteur(k) + 0 * MesureTexte.facteurDeTexte
    // Built once when the answer has neither programme; otherwise again at every tick.
    property bool sansProgrammes: false
    property var paire: [null, null]
    property bool construite: false
    function construire() {
        construite = true
        const p = typeof carte.programmes === "function" ? carte.programmes() : null
        paire = p ? p : [null, null]
        sansProgrammes = !paire[0] && !paire[1]
    }
    Component.onCompleted: if (!construite) construire()
    onProgrammesChanged: construire()
    // Another channel in this place (the rail was re-sorted): its own programmes.
    onChaineChanged: if (construite) construire()
    onTicChanged: if (!sansProgrammes) construire()
    readonly property var bande: Antenne.bande(paire[0] || null, paire[1] || null)

    zoom: true
    rayon: 13
    onActive: carte.touchee()
    onFocusChange: (f) => carte.surligne = f

    AppuiCarte { id: appui }

    Item {
        id: corps
        implicitWidth: carte.largeur
        implicitHeight: carte.hauteurCarte
        scale: appui.enfonce ? 0.97 : 1
        Behavior on scale {
            NumberAnimation { duration: appui.enfonce ? 90 : 200; easing.type: Easing.OutCubic }
        }

        // The halo around the card.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -(carte.surligne ? 2 : 1)
            radius: 12 + (carte.surligne ? 2 : 1)
            color: "transparent"
            border.width: carte.surligne ? 2 : 1
            border.color: carte.surligne ? "#24FFFFFF" : "#12FFFFFF"
        }

        Item {
            id: contenu
            anchors.fill: parent
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: contenu.width
                    height: contenu.height
                    radius: 12
                }
            }

            LinearGradient {
                anchors.fill: parent
                start: Qt.point(0, 0)
                end: Qt.point(width, height)
                gradient: Gradient {
                    GradientStop { position: 0; color: "#FF1C1A24" }
                    GradientStop { position: 1; color: "#FF100F15" }
                }
            }

            Item {
                id: zoneLogo
                width: parent.width
                height: parent.height - carte.hauteurBande

                TorvChannelLogo {
                    anchors.centerIn: parent
                    logo: carte.chaine.logo || ""
                    nom: carte.chaine.name || ""
                    taille: 52 * carte.k
                    surligne: carte.surligne
                }
                Rectangle {
                    objectName: "disque"
                    visible: carte.surligne
                    anchors.centerIn: parent
                    width: 44 * carte.k
                    height: width
                    radius: width / 2
                    color: "#B3000000"
                    border.width: 1
                    border.color: TorvPalette.separateur
                    IconeRonde {
                        anchors.centerIn: parent
                        nom: "play_arrow"
                        taille: 26 * carte.k
                        couleur: TorvPalette.texte
                    }
                }
            }

            ReplayBadge {
                objectName: "replay"
                visible: (carte.chaine.archive || 0) > 0
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 10 * carte.k
                anchors.rightMargin: 10 * carte.k
            }

            // The band, in its own layer: the tick redraws only it.
            Rectangle {
                id: bandeau
                objectName: "bande"
                anchors.bottom: parent.bottom
                width: parent.width
                height: carte.hauteurBande
                color: TorvPalette.toile
                layer.enabled: true

                Rectangle {
                    width: parent.width
                    height: 1
                    color: TorvPalette.separateur
                }

                Item {
                    id: premiereLigne
                    x: 9 * carte.k
                    y: 5 * carte.k
                    width: parent.width - 18 * carte.k
                    height: nomChaine.height

                    Text {
                        id: nomChaine
                        objectName: "nomChaine"
                        width: Math.min(implicitWidth, premiereLigne.width - (note.visible ? note.width + 6 * carte.k : 0))
                        textFormat: Text.PlainText
                        // The rail names its channels apart ("nomAffiche"); a card alone cleans its own.
                        text: (carte.chaine.nomAffiche !== undefined ? carte.chaine.nomAffiche
                               : NomsDeChaines.nettoyer(carte.chaine.name || "")).toUpperCase()
                        color: TorvPalette.texte
                        font.family: "Outfit"
                        font.pixelSize: 10.5 * carte.k
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.8
                        lineHeight: 1.2
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        id: note
                        objectName: "note"
                        visible: carte.bande.note !== ""
                        x: nomChaine.width + 6 * carte.k
                        anchors.baseline: nomChaine.baseline
                        textFormat: Text.PlainText
                        text: carte.bande.note.toUpperCase()
                        color: TorvPalette.rougeDirect
                        font.family: "Outfit"
                        font.pixelSize: 10.5 * carte.k
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.2
                        maximumLineCount: 1
                    }
                }
                Text {
                    objectName: "titreProgramme"
                    x: 9 * carte.k
                    y: premiereLigne.y + premiereLigne.height + 2 * carte.k
                    width: parent.width - 18 * carte.k
                    textFormat: Text.PlainText
                    text: carte.bande.titre
                    color: carte.bande.couleur
                    font.family: "Outfit"
                    font.pixelSize: 12.5 * carte.k
                    font.weight: Font.DemiBold
                    lineHeight: 1.2
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                TorvTraitProgression {
                    objectName: "progression"
                    visible: carte.bande.progression >= 0
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 3 * carte.k
                    fraction: Math.max(0, carte.bande.progression)
                    remplissage: TorvPalette.rougeDirect
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: carte.surligne ? Qt.rgba(1, 1, 1, 0.35) : TorvPalette.separateur
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: carte.surligne = true
            onExited: carte.surligne = false
            onPressed: appui.enfoncer()
            onReleased: appui.relacher()
            onCanceled: appui.annulerAppui()
            onClicked: carte.touchee()
        }
    }
}
