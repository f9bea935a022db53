import QtQuick
import Quelso

// The launch screen while start-up runs, before the shared state exists: the
// start-up composition with the running line, no rows and, during a schema
// upgrade, its note.
Rectangle {
    id: ecran

    // Shown under the line during a schema upgrade; empty otherwise.
    property string note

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
