import QtQuick
import Quelso

// The frosted back pill a record page draws at its top left when no split bar
// offers Back. It takes no keyboard focus: Back and Escape serve there.
VerreGivre {
    id: pilule

    property var action: null
    property bool survolee: false

    rayon: 999
    pose: PoseDuVerre.surImage
    opacite: 1
    implicitHeight: 44
    implicitWidth: rangee.implicitWidth + 12 + 18
    Accessible.role: Accessible.Button
    Accessible.name: texte.text

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: pilule.survolee ? "#14F4F2F8" : "transparent"
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }
    Row {
        id: rangee
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        IconeRonde {
            anchors.verticalCenter: parent.verticalCenter
            nom: "chevron_left"
            taille: 18
            couleur: "#F4F2F8"
        }
        Text {
            id: texte
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.messages.commonBack
            color: "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: 14
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: pilule.survolee = true
        onExited: pilule.survolee = false
        onClicked: if (pilule.action) pilule.action()
    }
}
