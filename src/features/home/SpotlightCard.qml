import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// A card of the new releases rail: the film's wide backdrop (or its initials),
// its title and subtitle, and a "4K" badge when there is one.
TorvFocusable {
    id: carte

    property string titre
    property string sousTitre
    property string image
    property string badge
    property var mesures: ({})

    signal touchee()

    readonly property real s: TorvSalon.facteur
    readonly property real largeurCarte: mesures.largeurVedette !== undefined ? mesures.largeurVedette : 400 * s
    readonly property real hauteurImage: largeurCarte * 9 / 16
    property bool surlignee: false
    readonly property bool enfoncee: appui.enfonce

    zoom: true
    rayon: 13
    autofocus: false
    peutFocaliser: true
    onActive: carte.touchee()
    onFocusChange: (f) => f ? carte._entrer() : carte._sortir()

    function _entrer() { surlignee = true }
    function _sortir() { surlignee = false }

    AppuiCarte { id: appui; objectName: "appuiDeCarte" }

    Column {
        width: carte.largeurCarte

        Item {
            objectName: "cadreDeCarte"
            width: carte.largeurCarte
            height: carte.hauteurImage
            scale: carte.enfoncee ? 0.97 : 1
            Behavior on scale { NumberAnimation { duration: 90; easing.type: Easing.OutCubic } }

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
                    objectName: "imageDeCarte"
                    anchors.fill: parent
                    adresse: carte.image
                    titre: carte.titre
                    fondu: true
                    largeurDecodage: carte.largeurCarte
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.width: 1.5
                border.color: Qt.rgba(1, 1, 1, carte.surlignee ? 0.35 : 0)
                Behavior on border.color { ColorAnimation { duration: 140 } }
            }
            HoverHandler { onHoveredChanged: hovered ? carte._entrer() : carte._sortir() }
            MouseArea {
                objectName: "zoneDeCarte"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onPressed: appui.enfoncer()
                onReleased: appui.relacher()
                onCanceled: appui.annulerAppui()
                onClicked: carte.touchee()
            }
        }
        Item {
            width: carte.largeurCarte
            height: ReglesDesCartes.titleBlockHeightOf(carte.s)
            Row {
                x: 2
                y: 8
                width: parent.width - 4
                spacing: badge.visible ? 8 * carte.s : 0
                Column {
                    width: parent.width - (badge.visible ? badge.width + parent.spacing : 0)
                    Text {
                        objectName: "titreDeCarte"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: carte.titre
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: TorvPalette.texte
                        font.family: "Outfit"
                        font.pixelSize: 14 * carte.s
                        font.weight: Font.Medium
                    }
                    Text {
                        objectName: "sousTitreDeCarte"
                        visible: carte.sousTitre !== ""
                        width: parent.width
                        textFormat: Text.PlainText
                        text: carte.sousTitre
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: TorvPalette.texteTertiaire
                        font.family: "Outfit"
                        font.pixelSize: 12 * carte.s
                    }
                }
                TorvBadge {
                    id: badge
                    objectName: "badgeDeCarte"
                    visible: carte.badge !== ""
                    texte: carte.badge
                    accent: false
                    echelle: carte.s
                }
            }
        }
    }
}
