import QtQuick
import Quelso

// A person of the cast row: round portrait, name and role, centred in a
// column 104 s wide. Activation calls `action` with nothing (the row passes the name).
TorvFocusable {
    id: carte

    property var cotes: KitDeFiche.cotesConstantes()
    property var personne: ({ nom: "", photo: "", role: "" })
    property var action: null
    property bool allume: false

    readonly property real s: cotes.echelle
    readonly property real t: cotes.echelleTexte
    readonly property string role: personne.role ? personne.role : ""

    zoom: true
    rayon: 12 * s
    onActive: if (carte.action) carte.action()
    onFocusChange: (focalise) => carte.allume = focalise
    Accessible.role: Accessible.Button
    Accessible.name: personne.nom

    Column {
        width: 104 * carte.s
        PortraitRond {
            anchors.horizontalCenter: parent.horizontalCenter
            nom: carte.personne.nom
            photo: carte.personne.photo ? carte.personne.photo : ""
            diametre: 57 * carte.s
        }
        Item { width: 1; height: 10 * carte.s }
        Text {
            objectName: "nom"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: carte.personne.nom
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.3
            color: carte.allume ? "#FFFFFF" : "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: 11.2 * carte.s * carte.t
            font.weight: Font.Medium
        }
        Item { width: 1; height: 4 * carte.s; visible: carte.role !== "" }
        Text {
            objectName: "role"
            width: parent.width
            visible: carte.role !== ""
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: carte.role
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.3
            color: "#8C8699"
            font.family: "Outfit"
            font.pixelSize: 9.6 * carte.s * carte.t
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: carte.allume = true
        onExited: carte.allume = carte.activeFocus
        onClicked: if (carte.action) carte.action()
    }
}
