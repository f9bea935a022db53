import QtQuick

// The scrim behind the timeline edge: darkest at the bottom edge, as high as
// 1.32 × the block, but never more than `part` of the player.
Rectangle {
    property real hauteurDuBloc
    property real hauteurDuLecteur
    property real part: 0.34

    anchors.bottom: parent ? parent.bottom : undefined
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    height: Math.min(1.32 * hauteurDuBloc, part * hauteurDuLecteur)
    enabled: false
    gradient: Gradient {
        GradientStop { position: 0; color: "transparent" }
        GradientStop { position: 0.24; color: "#A8000000" }
        GradientStop { position: 0.6; color: "#C4000000" }
        GradientStop { position: 1; color: "#CC000000" }
    }
}
