import QtQuick
import Quelso

// One row of the browse sheet: the label in capitals and, when a count is
// given, "≈ " and the count; filled light when it is the current grid.
//   LigneRayon { libelle: "Top 100"; haute: true; selectionnee: true; compte: 1234; onTouchee: ... }
TorvFocusable {
    id: ligne

    property string libelle
    // Undefined: no count.
    property var compte: undefined
    property bool selectionnee: false
    property bool haute: false
    property real k: 1

    signal touchee()

    readonly property bool avecCompte: ligne.compte !== undefined && ligne.compte !== null

    rayon: 10
    zoom: true
    implicitHeight: (haute ? 44 : 40) + 6
    onActive: ligne.touchee()

    Accessible.role: Accessible.Button
    Accessible.name: ligne.libelle
    Accessible.checkable: true
    Accessible.checked: ligne.selectionnee

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: ligne.selectionnee ? "#F4F2F8" : "#1C1A24"
        border.width: ligne.selectionnee ? 0 : 1
        border.color: "#2A2733"

        Text {
            objectName: "libelle"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24 - (ligne.avecCompte ? compte.implicitWidth + 10 : 0)
            textFormat: Text.PlainText
            text: ligne.libelle.toUpperCase()
            maximumLineCount: 1
            elide: Text.ElideRight
            color: ligne.selectionnee ? "#000000" : "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 11.5 * ligne.k)
            font.weight: Font.DemiBold
            font.letterSpacing: 1.4
        }
        Text {
            id: compte
            objectName: "compte"
            visible: ligne.avecCompte
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: ligne.avecCompte ? "≈ " + ReglesDesTetes.nombre(ligne.compte) : ""
            color: ligne.selectionnee ? Qt.rgba(0, 0, 0, 0.54) : "#8C8699"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 11 * ligne.k)
            font.weight: Font.DemiBold
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ligne.touchee()
        }
    }
}
