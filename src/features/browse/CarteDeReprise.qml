import QtQuick
import Quelso

// A card of the resume row: a 300 px landscape picture with its remove cross
// and hover layer, the progress bar, the title and a subtitle. Resting on it
// preloads the record (100 ms under the pointer, 150 ms under focus, at once
// on a press); on a television a long press offers the removal instead.
TorvFocusable {
    id: carte

    // {route, titre, progression, image, sousTitre}
    property var reprise: ({})
    property bool television: false
    readonly property bool fr: L10n.francais
    property bool survolee: false

    signal ouvrir()
    signal precharger()
    signal retirer()

    width: 300
    implicitHeight: colonne.implicitHeight + 6
    rayon: 13
    avecAppuiLong: carte.television
    onActive: carte.ouvrir()
    onAppuiLong: MenuDeCarte.appuiLong(carte, function() {
        return [actionRetirer.createObject(carte, { icone: "close", libelle: L10n.messages.homeRemoveFromResume,
                                                      action: function() { carte.retirer() } })]
    })()
    Component { id: actionRetirer; PosterAction {} }

    onActiveFocusChanged: {
        carte.survolee = activeFocus
        minuteurFocus.stop()
        if (activeFocus)
            minuteurFocus.start()
    }
    Timer { id: minuteurFocus; interval: 150; onTriggered: carte.precharger() }
    Timer { id: minuteurSurvol; interval: 100; onTriggered: carte.precharger() }

    Column {
        id: colonne
        width: 300
        Item {
            id: boite
            width: 300
            height: 168.75
            scale: carte.survolee ? 1.03 : 1
            Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Rectangle {
                id: image
                anchors.fill: parent
                radius: 12
                clip: true
                color: "#14131A"
                border.width: carte.survolee ? 2 : 1
                border.color: carte.survolee ? "#66FFFFFF" : "#1FFFFFFF"
                TorvImage {
                    anchors.fill: parent
                    adresse: carte.reprise.image || ""
                    titre: carte.reprise.titre || ""
                    // Decoded at the card's width, not at the picture's own
                    // (a 1280 px backdrop would hold 3.5 MiB per card).
                    largeurDecodage: 300
                }
            }
            // Hover layer: a thin white frame and a play disc.
            Item {
                anchors.fill: parent
                opacity: carte.survolee ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 140 } }
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: "transparent"
                    border.width: 1.5
                    border.color: "#99FFFFFF"
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    radius: 22
                    color: "#99000000"
                    IconeRonde { anchors.centerIn: parent; nom: "play_arrow"; taille: 26 }
                }
            }
            // The remove cross, off on a television.
            Rectangle {
                objectName: "croixDeReprise"
                visible: !carte.television
                enabled: carte.survolee
                opacity: carte.survolee ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 140 } }
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 6
                anchors.rightMargin: 6
                width: 26
                height: 26
                radius: 13
                color: "#B3000000"
                IconeRonde { anchors.centerIn: parent; nom: "close"; taille: 15 }
                // Takes the press, so that removing does not also open the card.
                MouseArea {
                    anchors.fill: parent
                    onClicked: carte.retirer()
                }
                HoverHandler { id: survolCroix }
                Infobulle {
                    visible: survolCroix.hovered
                    text: L10n.messages.homeRemoveFromResume
                }
            }
        }
        Item { width: 1; height: 7 }
        Rectangle {
            objectName: "barreDeReprise"
            width: 300
            height: 3
            radius: 2
            clip: true
            color: "#33FFFFFF"
            Rectangle {
                width: parent.width * ReglesDuParcours.progressionBornee(carte.reprise.progression || 0)
                height: parent.height
                radius: 2
                color: TorvPalette.accent
            }
        }
        Item { width: 1; height: 8 }
        Text {
            width: 300
            textFormat: Text.PlainText
            text: carte.reprise.titre || ""
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: "Outfit"
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: TorvPalette.texte
        }
        Item { width: 1; height: 2; visible: sousTitre.text.length > 0 }
        Text {
            id: sousTitre
            objectName: "sousTitreDeReprise"
            visible: text.length > 0
            width: 300
            textFormat: Text.PlainText
            text: carte.reprise.sousTitre || ""
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: "Outfit"
            font.pixelSize: 12
            font.weight: Font.Medium
            color: TorvPalette.texteSecondaire
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: {
            minuteurSurvol.stop()
            carte.survolee = hovered || carte.activeFocus
            if (hovered)
                minuteurSurvol.start()
        }
    }
    TapHandler {
        onPressedChanged: if (pressed) carte.precharger()
        onTapped: carte.ouvrir()
    }
}
