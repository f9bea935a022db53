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
    // Salon mode and its scale factor for everything the window shows.
    TorvSalon {
        id: salon
        anchors.fill: parent
        salon: ReglagesInterface.salon
        facteur: Theme.k(fenetre.width, fenetre.height, ReglagesInterface.salon)

        RacineDuFocus {
            id: racineDuFocus
            anchors.fill: parent
            focus: true

            // The scroll window (every view's scrolling feeds the scroll
            // measure) and the window frame around the router's root
            // navigator (top-level pages and the shell).
            TorvFenetreDefilement {
                anchors.fill: parent

                TorvCadreFenetre {
                    anchors.fill: parent
                    focus: true

                    TorvNavigateur {
                        objectName: "navigateurRacine"
                        anchors.fill: parent
                        place: -1
                        focus: true
                    }
                }
            }
        }
    }
    }
}
