import QtQuick
import QtQuick.Window
import Quelso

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

    // Start-up mounts here, in turn, the splash, then the application root
    // below (or the crash screen): each one is the whole window content.
    Item {
        objectName: "contenuDeLaFenetre"
        anchors.fill: parent
    }

    // The application root, built by start-up once the database is open.
    property Component racine: Component {
        TorvApp {
            anchors.fill: parent
        }
    }
}
