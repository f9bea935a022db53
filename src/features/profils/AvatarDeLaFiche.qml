import QtQuick
import Quelso

// A profile's round avatar: its emoji (or its initial when it has none) on a
// dark fill, with an optional border.
Rectangle {
    id: avatar

    property string emoji
    property string nom
    property real taille: 30
    property bool bordure: true

    implicitWidth: taille
    implicitHeight: taille
    width: taille
    height: taille
    radius: taille / 2
    color: "#26232F"
    border.width: bordure ? Math.max(1, taille / 28) : 0
    border.color: "#3A3645"

    Text {
        objectName: "emojiDeLAvatar"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: avatar.emoji !== "" ? avatar.emoji : avatar.nom.trim().slice(0, 1).toUpperCase()
        font.family: avatar.emoji !== "" ? "Noto Color Emoji" : "Outfit"
        font.pixelSize: avatar.taille * 0.52
        color: "#F4F2F8"
    }
}
