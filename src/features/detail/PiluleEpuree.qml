import QtQuick
import Quelso

// A plain text pill (the buttons of the record pages' confirmation dialogs):
// white when focused or under the pointer, faint and outlined otherwise.
TorvFocusable {
    id: pilule

    property string libelle
    property var action: null
    property bool focusInitial: false
    property bool focalisee: false
    property bool survolee: false
    readonly property bool allumee: focalisee || survolee

    zoom: true
    rayon: 999
    autofocus: focusInitial
    onActive: if (pilule.action) pilule.action()
    onFocusChange: (focalise) => pilule.focalisee = focalise
    Accessible.role: Accessible.Button
    Accessible.name: libelle

    Rectangle {
        objectName: "fond"
        implicitHeight: 38
        implicitWidth: texte.implicitWidth + 30
        radius: height / 2
        color: pilule.allumee ? "#FFFFFFFF" : "#0FFFFFFF"
        border.width: 1
        border.color: pilule.allumee ? "transparent" : "#2A2733"
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Text {
            id: texte
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 30)
            textFormat: Text.PlainText
            text: pilule.libelle
            maximumLineCount: 1
            elide: Text.ElideRight
            color: pilule.allumee ? "#0B0A0F" : "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: 14 // 13.5, to the whole pixel
            font.weight: Font.DemiBold
            font.letterSpacing: 0.1
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: {
                pilule.survolee = true
                pilule.forceActiveFocus(Qt.MouseFocusReason)
            }
            onExited: pilule.survolee = false
            onClicked: if (pilule.action) pilule.action()
        }
    }
}
