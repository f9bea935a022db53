import QtQuick

// A light key cap with its label: "←", "Échap"…
Rectangle {
    property real taille: 12
    property string libelle

    implicitWidth: cap.implicitWidth + taille
    implicitHeight: 1.85 * taille
    radius: 4
    color: Qt.rgba(1, 1, 1, 0.88)

    Text {
        id: cap
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: parent.libelle
        color: "#0B0A0F"
        font.family: "Outfit"
        font.pixelSize: Math.max(1, parent.taille)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
        lineHeight: 1
    }
}
