import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// A landscape card of the home: the resume rail's (play badge, remove button
// off a television, progress bar) or, with `avecReprise` false, the new
// episodes rail's. Pointer over or focus lights it; a press keeps its pressed
// look for at least 90 ms; on a television holding Select offers the removal.
TorvFocusable {
    id: carte

    property string titre
    property string sousTitre
    property string fin
    property string image
    property var secours: []
    property real progression: 0
    property bool avecReprise: true
    // The page's card measures (ReglesDeLAccueil.geometrie).
    property var mesures: ({})

    signal touchee()
    signal retirer()

    readonly property real s: TorvSalon.facteur
    readonly property real largeurCarte: mesures.largeurReprise !== undefined ? mesures.largeurReprise : 300 * s
    readonly property real hauteurImage: largeurCarte * 9 / 16
    readonly property bool fr: L10n.francais
    readonly property string texteRetirer: L10n.messages.homeRemoveFromResume
    property bool surlignee: false
    readonly property bool enfoncee: appui.enfonce

    zoom: true
    rayon: 13
    autofocus: false
    peutFocaliser: true
    avecAppuiLong: Televiseur.actif && carte.avecReprise
    onActive: carte.touchee()
    onAppuiLong: MenuDeCarte.auSalon(carte, [{ icone: "close", libelle: carte.texteRetirer,
                                               action: function() { carte.retirer() } }])
    onFocusChange: (f) => { carte.surlignee = f }

    AppuiCarte { id: appui; objectName: "appuiDeCarte" }

    Column {
        id: colonne
        width: carte.largeurCarte

        Item {
            id: cadre
            objectName: "cadreDeCarte"
            width: carte.largeurCarte
            height: carte.hauteurImage
            scale: carte.enfoncee ? 0.97 : carte.surlignee ? 1.03 : 1
            Behavior on scale { NumberAnimation { duration: carte.enfoncee ? 90 : 200; easing.type: Easing.OutCubic } }

            // The thin outer glow.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -(carte.surlignee ? 2 : 1)
                radius: 12 + (carte.surlignee ? 2 : 1)
                color: "transparent"
                border.width: carte.surlignee ? 2 : 1
                border.color: Qt.rgba(1, 1, 1, carte.surlignee ? 0.14 : 0.07)
            }
            Item {
                id: dedans
                anchors.fill: parent
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle { width: dedans.width; height: dedans.height; radius: 12 }
                }
                Rectangle { anchors.fill: parent; color: "#14131A" }
                TorvImage {
                    id: imageDeCarte
                    objectName: "imageDeCarte"
                    anchors.fill: parent
                    adresse: carte.image
                    adressesDeSecours: carte.secours
                    titre: carte.titre
                    fondu: true
                    largeurDecodage: carte.largeurCarte
                    // A portrait poster (a film without a backdrop) is shown
                    // whole: cut to this landscape box it loses its title.
                    entiere: proportions > 0 && proportions < 1
                }
                TorvProgress {
                    objectName: "progressionDeCarte"
                    visible: carte.avecReprise
                    x: 14 * carte.s
                    width: parent.width - 28 * carte.s
                    y: parent.height - 12 * carte.s - height
                    hauteur: 2 * carte.s
                    fraction: Math.max(0, Math.min(1, carte.progression))
                    remplissage: "#FF9B7BFF"
                    piste: "#CC000000"
                }
            }
            // While lit: a white border and, on the resume card, a play badge.
            Item {
                anchors.fill: parent
                opacity: carte.surlignee ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 140 } }
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: "transparent"
                    border.width: 1.5
                    border.color: Qt.rgba(1, 1, 1, 0.6)
                }
                Rectangle {
                    objectName: "badgeDeLecture"
                    visible: carte.avecReprise
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    radius: 22
                    color: Qt.rgba(0, 0, 0, 0.7)
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.9)
                    IconeRonde { anchors.centerIn: parent; nom: "play_arrow"; taille: 26 }
                }
            }
            // Pointer over and focus share the one flag.
            HoverHandler { onHoveredChanged: carte.surlignee = hovered }
            MouseArea {
                id: zone
                objectName: "zoneDeCarte"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onPressed: appui.enfoncer()
                onReleased: appui.relacher()
                onCanceled: appui.annulerAppui()
                onClicked: carte.touchee()
            }
            // The remove button, off on a television, clickable while lit.
            Rectangle {
                objectName: "retirerDeLaReprise"
                visible: carte.avecReprise && !Televiseur.actif
                enabled: carte.surlignee
                opacity: carte.surlignee ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 140 } }
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 6
                anchors.rightMargin: 6
                width: ReglesDesCartes.tailleBoutonRetirer
                height: width
                radius: width / 2
                color: "#B80B0A0F"
                border.width: 1
                border.color: "#FF4A4655"
                IconeRonde { anchors.centerIn: parent; nom: "close"; taille: 15 }
                MouseArea {
                    id: zoneRetirer
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: carte.retirer()
                    Infobulle {
                        visible: zoneRetirer.containsMouse
                        text: carte.texteRetirer
                    }
                }
            }
        }
        Item { width: 1; height: 12 * carte.s }
        LignesDeCarte {
            width: carte.largeurCarte
            titre: carte.titre
            sousTitre: carte.sousTitre
            fin: carte.fin
            echelle: carte.s
            telephone: carte.mesures.telephone === true
        }
    }
}
