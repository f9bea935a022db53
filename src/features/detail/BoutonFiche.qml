import QtQuick
import Quelso

// A record page's pill action: the main one (play) is a solid light pill, the
// others sit on frosted glass. Under compact metrics the secondary pills drop
// their icon and tighten their sides.
//   BoutonFiche { cotes: c; libelle: "Lecture"; icone: "play_arrow"; principal: true; action: function() {…} }
TorvFocusable {
    id: bouton

    property var cotes: KitDeFiche.cotesConstantes()
    property string libelle
    property string icone
    property bool principal: false
    property var action: null
    property bool allume: false
    // The widest the pill may grow (its slot's share); the label is cut beyond it.
    property real largeurMax: Infinity

    readonly property real s: cotes.echelle
    readonly property bool epure: !principal && cotes.compacte
    readonly property bool avecIcone: icone !== "" && !epure
    readonly property real cote: epure ? 12 : 17.6 * s
    readonly property real partIcone: avecIcone ? 12.8 * s + 8 * s : 0
    readonly property color encre: principal ? "#0B0A0F" : "#F4F2F8"
    readonly property var decor: principal ? DecorsDeFiche.boutonPrincipal(allume) : DecorsDeFiche.voileDeSurvol(allume)

    zoom: true
    rayon: 999
    onActive: if (bouton.action) bouton.action()
    onFocusChange: (focalise) => bouton.allume = focalise

    Accessible.role: Accessible.Button
    Accessible.name: libelle

    Item {
        id: corps
        objectName: "corps"
        // Fills the wrapper: the compact lines give each pill its share of the line.
        anchors.fill: parent
        implicitHeight: 41.6 * bouton.s
        implicitWidth: Math.min(bouton.largeurMax - 6, texteDuLibelle.implicitWidth + bouton.partIcone + 2 * bouton.cote)

        Loader {
            anchors.fill: parent
            active: !bouton.principal
            sourceComponent: VerreGivre {
                objectName: "verre"
                rayon: 999
                pose: PoseDuVerre.surImage
                opacite: 1
            }
        }

        Rectangle {
            objectName: "fond"
            anchors.fill: parent
            radius: height / 2
            color: bouton.decor.couleur
            Behavior on color { ColorAnimation { duration: 140 } }
        }

        Row {
            id: contenu
            anchors.centerIn: parent
            spacing: bouton.avecIcone ? 8 * bouton.s : 0

            IconeRonde {
                objectName: "icone"
                visible: bouton.avecIcone
                width: visible ? 12.8 * bouton.s : 0
                anchors.verticalCenter: parent.verticalCenter
                nom: bouton.icone
                taille: 12.8 * bouton.s
                couleur: bouton.encre
            }
            Text {
                id: texteDuLibelle
                objectName: "libelle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, corps.width - 2 * bouton.cote - bouton.partIcone))
                textFormat: Text.PlainText
                text: bouton.libelle
                maximumLineCount: 1
                elide: Text.ElideRight
                color: bouton.encre
                font.family: "Outfit"
                font.pixelSize: (bouton.principal ? 12.8 : 12) * bouton.s
                font.weight: bouton.principal ? Font.DemiBold : Font.Medium
                font.letterSpacing: 0.1
                lineHeight: 1.1
            }
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: bouton.allume = true
            onExited: bouton.allume = false
            onClicked: if (bouton.action) bouton.action()
        }
    }
}
