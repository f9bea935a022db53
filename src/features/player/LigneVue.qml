import QtQuick
import Quelso

// One line of a side-panel column: the current-choice dot, the label (and its
// detail), the value at the right; lit when chosen, focused or under the pointer.
Item {
    id: ligneVue

    property var ligne: ({})
    property real s: 14
    property bool focalisee: false
    property bool debutDeGroupe: false

    readonly property bool choisie: ligne.choisie === true
    readonly property bool avecDetail: ligne.detail !== undefined && ligne.detail !== null && ligne.detail !== ""
    readonly property bool avecDroite: ligne.aDroite !== undefined && ligne.aDroite !== null && ligne.aDroite !== ""
    readonly property bool survolee: zone.containsMouse
    readonly property bool eclairee: choisie || focalisee || survolee

    signal tape()

    height: (avecDetail ? 2.9 : 2.15) * s
    Accessible.role: Accessible.Button
    Accessible.name: ligne.libelle || ""
    Accessible.selected: choisie

    Rectangle {
        objectName: "filet"
        visible: ligneVue.debutDeGroupe
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.1)
    }

    Rectangle {
        objectName: "fond"
        anchors.fill: parent
        anchors.topMargin: 0.1 * ligneVue.s
        anchors.bottomMargin: 0.1 * ligneVue.s
        radius: height / 2
        color: ligneVue.choisie ? "#1EFFFFFF" : ligneVue.survolee ? "#0FFFFFFF" : "transparent"
        border.width: ligneVue.focalisee ? (Televiseur.actif ? 3 : 2) : 0
        border.color: "#BAA0FF"
    }

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 0.45 * ligneVue.s
        anchors.rightMargin: 0.45 * ligneVue.s
        anchors.verticalCenter: parent.verticalCenter

        Item {
            width: 1.25 * ligneVue.s
            height: textes.height

            Rectangle {
                objectName: "point"
                visible: ligneVue.choisie
                anchors.centerIn: parent
                width: 5
                height: 5
                radius: 2.5
                color: "#BAA0FF"
            }
        }
        Item {
            width: 0.35 * ligneVue.s
            height: 1
        }
        Column {
            id: textes
            width: parent.width - 1.6 * ligneVue.s - (ligneVue.avecDroite ? droite.width + 0.4 * ligneVue.s : 0)

            Text {
                objectName: "libelle"
                width: parent.width
                textFormat: Text.PlainText
                text: ligneVue.ligne.libelle || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                lineHeight: 1.25
                font.family: "Outfit"
                font.pixelSize: Math.max(1, ligneVue.s)
                font.weight: ligneVue.eclairee ? Font.Medium : Font.Normal
                color: ligneVue.eclairee ? "#F4F2F8" : "#D9D5E3"
            }
            Text {
                objectName: "detail"
                visible: ligneVue.avecDetail
                width: parent.width
                textFormat: Text.PlainText
                text: ligneVue.avecDetail ? ligneVue.ligne.detail : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: "Outfit"
                font.pixelSize: Math.max(1, 0.8 * ligneVue.s)
                color: "#A9A3B8"
            }
        }
        Item {
            width: ligneVue.avecDroite ? 0.4 * ligneVue.s : 0
            height: 1
        }
        Text {
            id: droite
            objectName: "aDroite"
            visible: ligneVue.avecDroite
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: ligneVue.avecDroite ? ligneVue.ligne.aDroite : ""
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 0.9 * ligneVue.s)
            color: "#A9A3B8"
        }
    }

    MouseArea {
        id: zone
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            ReglesDuPanneau.lancer(ligneVue.ligne.action)
            ligneVue.tape()
        }
    }
}
