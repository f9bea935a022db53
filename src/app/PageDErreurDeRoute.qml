import QtQuick
import Quelso

// What shows when a route cannot be built (a record key that is not a number,
// the player without a play load, a path no route knows): the path and a way home.
FocusScope {
    id: page

    property var etatDeRoute
    property string erreur
    property bool dansLeShell: true

    TorvCaptionBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: !page.dansLeShell
    }

    Column {
        anchors.centerIn: parent
        spacing: 16

        Text {
            objectName: "titreDErreur"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.messages.routeErrorTitle
            font.family: "Outfit"
            font.pixelSize: 22
            font.weight: Font.Medium
            color: TorvPalette.texte
        }
        Text {
            objectName: "cheminEnErreur"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.etatDeRoute ? page.etatDeRoute.chemin : ""
            font.family: "Outfit"
            font.pixelSize: 15
            color: TorvPalette.texteSecondaire
        }
        TorvFocusable {
            anchors.horizontalCenter: parent.horizontalCenter
            autofocus: true
            rayon: height / 2
            onActive: TorvRouteur.go("/")

            Rectangle {
                implicitWidth: retour.implicitWidth + 2 * TorvStyles.boutonContourMarge
                implicitHeight: TorvStyles.boutonHauteurMin
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: TorvPalette.bordureBouton

                Text {
                    id: retour
                    anchors.centerIn: parent
                    text: L10n.messages.routeErrorHome
                    font.family: "Outfit"
                    font.pixelSize: TorvStyles.boutonTexte
                    font.weight: Font.Medium
                    color: TorvPalette.texte
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: TorvRouteur.go("/")
                }
            }
        }
    }
}
