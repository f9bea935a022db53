import QtQuick
import Quelso

// The application root: its state (inputs, pulse, lifecycle, exit, update
// offer, profile of the launch) and the shell, in salon mode with its scale
// factor, inside the scroll window and the window frame, around the router's
// root navigator (top-level pages and the shell). The shell's language
// follows the preferences through ReglagesInterface.
TorvSalon {
    id: salon
    salon: ReglagesInterface.salon
    facteur: Theme.k(width, height, ReglagesInterface.salon)

    TorvAppState {
        objectName: "etatDeLApplication"
    }

    RacineDuFocus {
        id: racineDuFocus
        anchors.fill: parent
        focus: true

        // Every view's scrolling feeds the scroll measure.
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

                CoucheDuDiagnostic {
                    anchors.fill: parent
                }
            }
        }
    }
}
