import QtQuick
import QtQuick.Controls.Basic
import Quelso

// One row of a pop-up menu: a 26-wide slot (check mark when ticked, else the
// icon, else empty so labels stay aligned) and the label. Keyboard focus
// lights the row only in remote mode; the pointer always does. The row fills
// the height it is given (the menu passes each entry's declared height).
//   EntreeDeMenu { valeur: "s2"; libelle: "Saison 2"; coche: true; onChoisi: (v) => … }
FocusScope {
    id: entree

    property var valeur
    property string libelle
    property string icone
    property string infobulle
    property bool focusInitial: false
    property bool coche: false
    property bool allume: false
    // What the menu placement counts for this row.
    readonly property real hauteurDeclaree: 46

    signal choisi(var valeur)

    // The initial focus: the row is its scope's focus, so the menu's focus lands on it.
    focus: focusInitial

    implicitWidth: focusable.implicitWidth + 12
    implicitHeight: 38 + 2 + 6

    TorvFocusable {
        id: focusable
        objectName: "focusable"
        x: 6
        y: 1
        width: parent.width - 12
        height: parent.height - 2
        focus: true
        zoom: true
        rayon: 12
        autofocus: entree.focusInitial
        onActive: entree.choisi(entree.valeur)
        onFocusChange: (focalise) => entree.allume = focalise && ModeTelecommande.actif

        Rectangle {
            id: rangee
            objectName: "rangee"
            anchors.fill: parent
            implicitWidth: contenu.implicitWidth + 24
            implicitHeight: 38
            radius: 9
            color: entree.allume ? "#14FFFFFF" : "transparent"
            Behavior on color { ColorAnimation { duration: 140 } }

            Row {
                id: contenu
                x: 12
                anchors.verticalCenter: parent.verticalCenter

                Item {
                    objectName: "emplacement"
                    width: 26
                    height: 17
                    anchors.verticalCenter: parent.verticalCenter
                    IconeRonde {
                        objectName: "marque"
                        visible: entree.coche || entree.icone !== ""
                        nom: entree.coche ? "check" : entree.icone
                        taille: 17
                        couleur: entree.coche ? "#F4F2F8" : "#A9A3B8"
                    }
                }
                Text {
                    objectName: "libelle"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: entree.libelle
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: entree.enabled ? "#F4F2F8" : TorvPalette.texteTertiaire
                    font.family: "Outfit"
                    font.pixelSize: 14 // 13.5, to the whole pixel
                    font.weight: entree.coche ? Font.DemiBold : Font.Medium
                }
            }

            MouseArea {
                id: zone
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onEntered: entree.allume = true
                onExited: entree.allume = false
                onClicked: entree.choisi(entree.valeur)
            }
            ToolTip.visible: entree.infobulle !== "" && zone.containsMouse
            ToolTip.text: entree.infobulle
        }
    }
}
