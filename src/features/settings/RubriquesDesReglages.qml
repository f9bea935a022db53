import QtQuick
import Quelso

// The side column of the settings on wide windows: the heading and one entry
// per section, the page being shown marked.
Column {
    id: colonne
    property string route

    width: 220

    Text {
        width: parent.width
        text: L10n.messages.commonSettings
        font.family: TorvSalon.texte.displayMedium.police.family
        font.pixelSize: TorvSalon.texte.displayMedium.police.pixelSize
        font.weight: TorvSalon.texte.displayMedium.police.weight
        font.letterSpacing: -1.08
        color: TorvSalon.texte.displayMedium.couleur
        elide: Text.ElideRight
        maximumLineCount: 1
        bottomPadding: 18
    }

    Repeater {
        model: ReglagesKit.rubriques(L10n.langue)
        delegate: Item {
            id: place
            required property rubriqueDesReglages modelData
            width: colonne.width
            height: 42 + 2

            TorvFocusable {
                id: entree
                objectName: "entree:" + place.modelData.titre
                readonly property bool choisie: place.modelData.route !== "" && place.modelData.route === colonne.route
                readonly property bool surlignee: survol.containsMouse || entree.focalise
                width: parent.width
                height: 42
                zoom: false
                rayon: 21
                autofocus: ReglagesKit.prendre(place.modelData.route, choisie)
                onActive: ReglagesKit.activerAuClavier(place.modelData.route)

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: entree.choisie ? "#26232F" : "#0B0A0F"
                    Behavior on color { ColorAnimation { duration: 140 } }

                    Rectangle {
                        id: point
                        x: 14; width: 5; height: 5; radius: 2.5
                        anchors.verticalCenter: parent.verticalCenter
                        color: entree.choisie ? "#9B7BFF" : "#0B0A0F"
                        Behavior on color { ColorAnimation { duration: 140 } }
                    }
                    Text {
                        x: point.x + 15
                        width: parent.width - x - 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: place.modelData.titre
                        textFormat: Text.PlainText
                        font.family: TorvSalon.texte.bodyMedium.police.family
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        color: entree.choisie || entree.surlignee ? "#F4F2F8" : "#A9A3B8"
                        Behavior on color { ColorAnimation { duration: 140 } }
                    }
                    MouseArea {
                        id: survol
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: ReglagesKit.ouvrirRubrique(place.modelData.route)
                    }
                }
            }
        }
    }
}
