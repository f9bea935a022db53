import QtQuick
import Quelso

// A chrome button of the chips bar: compact (the icon, with the count of
// active filters when there are some) or, with a pill text, a PiluleDeChrome.
//   BoutonChrome { libelleSemantique: "Filtrer"; actif: n > 0; compte: n; texteDePilule: "Filtres · 2" }
TorvFocusable {
    id: bouton

    property string icone: "tune"
    property string libelleSemantique
    property bool actif: false
    property int compte: 0
    // Empty: the compact form.
    property string texteDePilule: ""
    property real k: 1
    property bool survole: false

    signal touchee()

    rayon: 999
    zoom: true
    implicitHeight: 50
    onActive: bouton.touchee()
    onFocusChange: (focalise) => bouton.survole = focalise

    Accessible.role: Accessible.Button
    Accessible.name: bouton.texteDePilule !== "" ? bouton.texteDePilule : bouton.libelleSemantique

    Item {
        anchors.fill: parent

        PiluleDeChrome {
            visible: bouton.texteDePilule !== ""
            anchors.fill: parent
            icone: bouton.icone
            texte: bouton.texteDePilule
            actif: bouton.actif
            survolee: bouton.survole
            k: bouton.k
        }

        Rectangle {
            objectName: "boutonCompact"
            visible: bouton.texteDePilule === ""
            anchors.fill: parent
            radius: height / 2
            color: bouton.actif ? "#26232F" : bouton.survole ? "#14F4F2F8" : "transparent"
            border.width: bouton.actif ? 0 : 1
            border.color: "#2A2733"
            Behavior on color { ColorAnimation { duration: 140 } }
            Row {
                anchors.centerIn: parent
                spacing: 6
                IconeRonde {
                    anchors.verticalCenter: parent.verticalCenter
                    nom: bouton.icone
                    taille: 20
                    couleur: bouton.survole || bouton.actif ? "#F4F2F8" : "#D9D5E3"
                }
                Text {
                    objectName: "compte"
                    visible: bouton.actif
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: String(bouton.compte)
                    color: "#F4F2F8"
                    font.family: "Outfit"
                    font.pixelSize: Math.max(1, 11.5 * bouton.k)
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.4
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: bouton.survole = true
            onExited: bouton.survole = false
            onClicked: bouton.touchee()
        }
    }
}
