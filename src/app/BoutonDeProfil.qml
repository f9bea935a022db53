import QtQuick
import Quelso

// The profile button in its bar form: the active profile's round avatar.
TorvFocusable {
    id: bouton

    readonly property real k: TorvSalon.facteur
    property bool surligne: false

    objectName: "boutonDeProfil"
    rayon: 999
    onFocusChange: focalise => bouton.surligne = focalise

    Rectangle {
        implicitWidth: 38 * bouton.k
        implicitHeight: 38 * bouton.k
        radius: height / 2
        color: bouton.surligne ? "#2A9B7BFF" : "#1A9B7BFF"
        border.width: 1
        border.color: TorvPalette.separateur

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: bouton.surligne = true
            onExited: bouton.surligne = false
        }
    }
}
