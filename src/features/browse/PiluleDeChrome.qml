import QtQuick
import Quelso

// The pill form of the chips bar's chrome buttons and sort menu: the accent
// dot when active, the icon, then the text in the chrome style.
//   PiluleDeChrome { icone: "tune"; texte: "Filtres · 2"; actif: true; survolee: false; k: 1 }
Rectangle {
    id: pilule

    property string icone
    property string texte
    property bool actif: false
    property bool survolee: false
    property real k: 1

    readonly property color teinte: actif || survolee ? "#F4F2F8" : "#D9D5E3"

    implicitHeight: 44
    radius: height / 2
    color: actif ? "#26232F" : survolee ? "#14F4F2F8" : "transparent"
    border.width: actif ? 0 : 1
    border.color: "#2A2733"
    Behavior on color { ColorAnimation { duration: 140 } }

    Row {
        x: 18
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            visible: pilule.actif
            anchors.verticalCenter: parent.verticalCenter
            width: 5 * pilule.k
            height: width
            radius: width / 2
            color: "#9B7BFF"
        }
        Item { visible: pilule.actif; width: 8 * pilule.k; height: 1 }
        IconeRonde {
            anchors.verticalCenter: parent.verticalCenter
            nom: pilule.icone
            taille: 16 * pilule.k
            couleur: pilule.teinte
        }
        Item { width: 10; height: 1 }
        Text {
            objectName: "texteDePilule"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: pilule.texte
            maximumLineCount: 1
            color: pilule.teinte
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 14 * pilule.k)
            font.weight: Font.Normal
        }
    }
}
