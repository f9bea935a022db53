import QtQuick
import Quelso

// One chip of the catalogue's chips bar: a pill 40 high; selected, filled
// with the accent dot before the label; otherwise outlined, lit while
// hovered or focused. It reports its focus to the bar before lighting up.
//   BrowseChip { libelle: "Top 100"; selectionnee: true; onTouchee: ...; onFocusRecu: (n) => ... }
TorvFocusable {
    id: puce

    property string libelle
    property bool selectionnee: false
    property string iconeFin: ""
    property string libelleSemantique: ""
    property real k: 1
    property bool survolee: false

    signal touchee()
    signal focusRecu(Item noeud)

    rayon: 999
    zoom: true
    implicitHeight: 46
    onActive: puce.touchee()
    onFocusChange: (focalise) => {
        if (focalise)
            puce.focusRecu(puce)
        puce.survolee = focalise
    }

    Accessible.role: Accessible.Button
    Accessible.name: puce.libelle !== "" ? puce.libelle : puce.libelleSemantique
    Accessible.checkable: true
    Accessible.checked: puce.selectionnee

    Rectangle {
        id: fond
        objectName: "fondDePastille"
        anchors.fill: parent
        radius: height / 2
        color: puce.selectionnee ? "#26232F" : puce.survolee ? "#14F4F2F8" : "transparent"
        border.width: puce.selectionnee ? 0 : 1
        border.color: "#2A2733"
        clip: true
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Row {
            id: rangee
            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                visible: puce.selectionnee
                anchors.verticalCenter: parent.verticalCenter
                width: 5 * puce.k
                height: width
                radius: width / 2
                color: "#9B7BFF"
            }
            Item {
                visible: puce.selectionnee
                width: 8 * puce.k
                height: 1
            }
            Text {
                objectName: "libelle"
                anchors.verticalCenter: parent.verticalCenter
                visible: puce.libelle !== ""
                width: Math.max(0, Math.min(implicitWidth, rangee.width - (puce.selectionnee ? 13 * puce.k : 0)
                                                 - (icone.visible ? icone.width : 0)))
                textFormat: Text.PlainText
                text: puce.libelle
                maximumLineCount: 1
                elide: Text.ElideRight
                color: puce.selectionnee || puce.survolee ? "#F4F2F8" : "#A9A3B8"
                font.family: "Outfit"
                font.pixelSize: Math.max(1, 14 * puce.k)
                font.weight: Font.Medium
            }
            IconeRonde {
                id: icone
                objectName: "iconeDePastille"
                visible: puce.iconeFin !== ""
                anchors.verticalCenter: parent.verticalCenter
                nom: puce.iconeFin
                taille: 16 * puce.k
                couleur: puce.selectionnee || puce.survolee ? "#F4F2F8" : "#A9A3B8"
            }
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: puce.survolee = true
            onExited: puce.survolee = false
            onClicked: puce.touchee()
        }
    }
}
