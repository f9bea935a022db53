import QtQuick
import Quelso

// The pill that reveals more of a list: its label, then a chevron pointing up
// (`versLeHaut`) or down. Lit under the pointer and while focused; its width
// and decoration follow their changes over 140 ms.
//   PiluleAfficherPlus { cotes: c; libelle: "Afficher l'épisode suivant"; action: montrer }
TorvFocusable {
    id: pilule

    property var cotes: KitDeFiche.cotesConstantes()
    property string libelle
    property var action: null
    property bool versLeHaut: false
    property bool allume: false

    readonly property real s: cotes.echelle
    readonly property color encre: allume ? "#F4F2F8" : "#D9D5E3"
    readonly property var decor: DecorsDeFiche.bordeSurNuit(allume)

    zoom: true
    rayon: 999
    onActive: if (pilule.action) pilule.action()
    onFocusChange: (focalise) => pilule.allume = focalise
    Accessible.role: Accessible.Button
    Accessible.name: libelle

    Rectangle {
        id: fond
        objectName: "fondPilule"
        readonly property real largeurVoulue: texte.implicitWidth + contenu.spacing + icone.width + 2 * 14.4 * pilule.s
        readonly property real hauteurVoulue: Math.max(38, 32 * pilule.s)
        implicitWidth: largeurVoulue
        implicitHeight: hauteurVoulue
        Behavior on implicitWidth { NumberAnimation { duration: 140 } }
        Behavior on implicitHeight { NumberAnimation { duration: 140 } }
        width: parent.width
        height: parent.height
        radius: Math.min(pilule.decor.rayon, height / 2)
        color: pilule.decor.couleur
        border.width: pilule.decor.bordure
        border.color: pilule.decor.couleurBordure
        Behavior on color { ColorAnimation { duration: 140 } }
        Behavior on border.color { ColorAnimation { duration: 140 } }

        Row {
            id: contenu
            anchors.centerIn: parent
            spacing: 6 * pilule.s
            Text {
                id: texte
                objectName: "textePilule"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, fond.width - 2 * 14.4 * pilule.s - icone.width - contenu.spacing))
                textFormat: Text.PlainText
                text: pilule.libelle
                maximumLineCount: 1
                elide: Text.ElideRight
                color: pilule.encre
                font.family: "Outfit"
                font.pixelSize: Math.max(1, 11.2 * pilule.s)
                font.weight: Font.Medium
            }
            IconeRonde {
                id: icone
                objectName: "iconePilule"
                anchors.verticalCenter: parent.verticalCenter
                nom: pilule.versLeHaut ? "expand_less" : "expand_more"
                taille: 12.8 * pilule.s
                couleur: pilule.encre
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: pilule.allume = true
            onExited: pilule.allume = false
            onClicked: if (pilule.action) pilule.action()
        }
    }
}
