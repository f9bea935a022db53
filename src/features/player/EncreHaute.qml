import QtQuick

// The scrim at the top of the player: darkest at the top edge.
Rectangle {
    property real hauteur

    anchors.top: parent ? parent.top : undefined
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    height: hauteur
    enabled: false
    gradient: Gradient {
        GradientStop { position: 0; color: "#CC000000" }
        GradientStop { position: 0.4; color: "#C4000000" }
        GradientStop { position: 0.76; color: "#A8000000" }
        GradientStop { position: 1; color: "transparent" }
    }
}
