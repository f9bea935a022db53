import QtQuick
import Quelso

// The "See all" text button of a home rail.
Text {
    id: lien

    property var action: null

    objectName: "voirTout"
    textFormat: Text.PlainText
    text: L10n.messages.homeSeeAll
    color: TorvPalette.texteSecondaire
    font.family: "Outfit"
    font.pixelSize: 14 * TorvSalon.facteur
    font.weight: Font.Normal

    MouseArea {
        anchors.fill: parent
        anchors.margins: -6
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof lien.action === "function") lien.action()
    }
}
