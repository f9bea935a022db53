import QtQuick
import QtQuick.Window

Window {
    id: fenetre
    width: 1180
    height: 740
    minimumWidth: 300
    minimumHeight: 560
    visible: true
    title: "Quelso"
    color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
}
