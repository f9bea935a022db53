import QtQuick
import QtQuick.Controls.Basic
import Quelso

// "Profil enfant": a pressable row with a check box. Pressing asks for the
// opposite value; the box itself never changes its own value.
TorvFocusable {
    id: caseEnfant

    property bool valeur
    property real k: 1
    signal change(bool voulu)

    objectName: "caseProfilEnfant"
    zoom: false
    rayon: 10
    onActive: change(!valeur)

    Rectangle {
        implicitWidth: 300
        implicitHeight: Math.max(44 * caseEnfant.k, textes.implicitHeight + 20 * caseEnfant.k)
        width: caseEnfant.width - 6
        radius: 10
        color: zone.containsMouse ? "#14F4F2F8" : "transparent"

        CheckBox {
            id: boite
            objectName: "boiteEnfant"
            x: 6 * caseEnfant.k
            anchors.verticalCenter: parent.verticalCenter
            checked: caseEnfant.valeur
            focusPolicy: Qt.NoFocus
            indicator: Rectangle {
                implicitWidth: 22 * caseEnfant.k
                implicitHeight: 22 * caseEnfant.k
                x: boite.leftPadding
                y: (boite.height - height) / 2
                radius: 6
                color: boite.checked ? "#9B7BFF" : "transparent"
                border.width: boite.checked ? 0 : 2
                border.color: "#8C8699"
                IconeRonde {
                    anchors.centerIn: parent
                    visible: boite.checked
                    nom: "check"
                    taille: 18 * caseEnfant.k
                    couleur: "#0B0A0F"
                }
            }
        }
        Column {
            id: textes
            anchors.left: boite.right
            anchors.leftMargin: 8 * caseEnfant.k
            anchors.right: parent.right
            anchors.rightMargin: 8 * caseEnfant.k
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2 * caseEnfant.k
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: L10n.messages.profilesKidsProfile
                font.family: "Outfit"
                font.pixelSize: 14.5 * caseEnfant.k
                font.weight: Font.DemiBold
                color: "#F4F2F8"
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: L10n.messages.profilesOnlySeesKidsCategories
                font.family: "Outfit"
                font.pixelSize: 12.5 * caseEnfant.k
                color: "#A9A3B8"
            }
        }
        MouseArea {
            id: zone
            // Over the box too: the box shows the value and never changes it itself.
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: caseEnfant.change(!caseEnfant.valeur)
        }
    }
}
