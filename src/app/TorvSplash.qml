import QtQuick
import Quelso

// The launch screen while start-up runs: the window's night colour and, during
// a schema upgrade, a short note. The brand mark and its animation come with
// the launch screen's own composition.
Rectangle {
    id: ecran

    // Shown under the centre during a schema upgrade; empty otherwise.
    property string note

    anchors.fill: parent
    color: TorvPalette.page

    Text {
        objectName: "noteDeLancement"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.verticalCenter
        anchors.topMargin: 48
        visible: ecran.note.length > 0
        text: ecran.note
        color: TorvPalette.texteSecondaire
        font.pixelSize: 14
    }
}
