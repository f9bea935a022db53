import QtQuick

// A small padlock drawn from two shapes: a shackle and a body.
Item {
    property real taille: 16
    property color couleur: "#A9A3B8"

    implicitWidth: taille
    implicitHeight: taille

    Rectangle {
        x: 0.22 * parent.taille
        width: 0.56 * parent.taille
        height: 0.62 * parent.taille
        radius: width / 2
        color: "transparent"
        border.width: Math.max(1.5, 0.12 * parent.taille)
        border.color: parent.couleur
    }
    Rectangle {
        y: 0.42 * parent.taille
        width: parent.taille
        height: 0.58 * parent.taille
        radius: 0.12 * parent.taille
        color: parent.couleur
    }
}
