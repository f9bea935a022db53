import QtQuick

// The drag handle at the top of the catalogue's sheets.
Item {
    implicitHeight: 4
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 36
        height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.15)
    }
}
