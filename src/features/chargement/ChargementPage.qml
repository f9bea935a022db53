import QtQuick
import Quelso

// The page of "/chargement": the start-up composition following the launch
// (brand and running line until the first progress, then the line, the rows
// and the note), under a transparent caption bar so that the window can be
// moved and its buttons used during the launch.
EtatDeLaPageDeChargement {
    id: page

    property string ecran
    property var etatDeRoute
    property var arguments: ({})

    focus: true

    CompositionDeChargement {
        objectName: "compositionDeLancement"
        anchors.fill: parent
        progres: page.progres
        note: page.note
        lignes: page.lignes
        salon: page.TorvSalon.salon
    }

    TorvCaptionBar {
        objectName: "barreDeLegende"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        couleur: "transparent"
    }
}
