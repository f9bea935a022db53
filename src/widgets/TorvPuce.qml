import QtQuick
import Quelso

// A selectable chip: selected, a raised fill with the accent dot (and, with
// `coche`, a check) before the label; otherwise a hairline outline.
//   TorvPuce { libelle: "Saison 2"; selectionnee: true; hauteur: 30.4 * k; marge: 12.8 * k; taillePolice: 11.2 * k }
TorvFocusable {
    id: puce

    property string libelle
    property bool selectionnee: false
    property bool coche: false
    property real hauteur: 36
    property real marge: 14
    property real taillePolice: 14
    property bool surligne: false

    signal touchee()

    rayon: 999
    onActive: puce.touchee()
    onFocusChange: (focalise) => puce.surligne = focalise

    Rectangle {
        id: fond
        objectName: "fondPuce"
        anchors.fill: parent
        implicitHeight: puce.hauteur
        implicitWidth: rangee.implicitWidth + 2 * puce.marge
        radius: height / 2
        color: puce.selectionnee ? "#FF26232F" : "transparent"
        border.width: puce.selectionnee ? 0 : 1
        border.color: TorvPalette.separateur
        Behavior on color { ColorAnimation { duration: 140 } }

        Row {
            id: rangee
            anchors.centerIn: parent

            Rectangle {
                objectName: "point"
                visible: puce.selectionnee
                anchors.verticalCenter: parent.verticalCenter
                width: 5 * puce.taillePolice / 14
                height: width
                radius: width / 2
                color: TorvPalette.accent
            }
            Item {
                visible: puce.selectionnee
                width: 8 * puce.taillePolice / 14
                height: 1
            }
            IconeRonde {
                objectName: "coche"
                visible: puce.coche
                anchors.verticalCenter: parent.verticalCenter
                nom: "check"
                taille: puce.taillePolice
                couleur: TorvPalette.texteSecondaire
            }
            Item {
                visible: puce.coche
                width: 4 * puce.taillePolice / 14
                height: 1
            }
            Text {
                objectName: "libelle"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: puce.libelle
                maximumLineCount: 1
                color: puce.selectionnee || puce.surligne ? TorvPalette.texte : TorvPalette.texteSecondaire
                font.family: "Outfit"
                font.pixelSize: Math.max(1, puce.taillePolice)
                font.weight: Font.Medium
            }
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: puce.surligne = true
            onExited: puce.surligne = false
            onClicked: puce.touchee()
        }
    }
}
