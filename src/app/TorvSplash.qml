import QtQuick
import QtQuick.Controls.Basic
import Quelso

// The launch screen while start-up runs, before the shared state exists: an
// application root of its own, dark, whose toolkit texts are US English
// whatever the system's language (the program's own messages are not loaded
// yet), with the window frame around its single page: the start-up
// composition with the running line, no rows and, during a schema upgrade,
// its note.
Control {
    id: ecran

    // Shown under the line during a schema upgrade; empty otherwise.
    property string note

    anchors.fill: parent
    padding: 0
    locale: Qt.locale("en_US")
    palette.window: TorvPalette.page
    palette.base: TorvPalette.surface
    palette.button: TorvPalette.surface
    palette.windowText: TorvPalette.texte
    palette.text: TorvPalette.texte
    palette.buttonText: TorvPalette.texte
    palette.toolTipBase: TorvPalette.surface
    palette.toolTipText: TorvPalette.texte

    background: Rectangle {
        color: "#0B0A0F"
    }

    contentItem: TorvSalon {
        salon: false
        facteur: 1

        TorvCadreFenetre {
            objectName: "cadreDuSplash"
            anchors.fill: parent

            Rectangle {
                anchors.fill: parent
                color: "#0B0A0F"

                CompositionDeChargement {
                    objectName: "compositionDeLancement"
                    anchors.fill: parent
                    note: ecran.note
                    lignes: []
                    salon: false
                }
            }
        }
    }
}
