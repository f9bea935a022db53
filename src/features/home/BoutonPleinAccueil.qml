import QtQuick
import Quelso

// The filled stadium button of the home's own screens: an icon and a word in
// the page colour on a light fill, focusable, with the hand cursor.
//   BoutonPleinAccueil { icone: "play_arrow"; tailleIcone: 22; mot: "Lecture"; action: function() { … } }
TorvFocusable {
    id: bouton

    property string icone
    property real tailleIcone: 20
    property string mot
    property var action: null

    rayon: height / 2
    onActive: if (bouton.action) bouton.action()

    Rectangle {
        implicitWidth: contenu.implicitWidth + 2 * TorvStyles.boutonPleinMarge
        implicitHeight: 48
        radius: height / 2
        color: zone.pressed ? "#D9D5E3" : "#F4F2F8"
        Row {
            id: contenu
            anchors.centerIn: parent
            spacing: 8
            IconeRonde {
                anchors.verticalCenter: parent.verticalCenter
                nom: bouton.icone
                taille: bouton.tailleIcone
                couleur: TorvPalette.page
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: bouton.mot
                color: TorvPalette.page
                font.family: "Outfit"
                font.pixelSize: TorvStyles.boutonTexte
                font.weight: Font.DemiBold
            }
        }
        MouseArea {
            id: zone
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: if (bouton.action) bouton.action()
        }
    }
}
