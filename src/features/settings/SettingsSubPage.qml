import QtQuick
import Quelso

// The frame of one settings page: two columns (section list, then the page)
// when the width less both page margins is 828 px or more, else one list with
// a page head and a back button to the hub.
FocusScope {
    id: page

    property string title
    property string route
    property string subtitle
    default property alias contenu: corps.data

    readonly property real marge: Theme.page(Window.width > 0 ? Window.width : width)
    readonly property real haut: TorvChromeSysteme.hautDePage
    readonly property bool large: width - 2 * marge >= 828
    readonly property Flickable defilement: large ? deux.defilement : etroite

    DeuxColonnesDesReglages {
        id: deux
        anchors.fill: parent
        visible: page.large
        route: page.route
        marge: page.marge
        haut: page.haut
    }

    Flickable {
        id: etroite
        objectName: "listeEtroite"
        anchors.fill: parent
        visible: !page.large
        contentHeight: enTete.height + 24 + corpsEtroit.height
        leftMargin: 0
        topMargin: page.haut + 8
        bottomMargin: 48
        contentY: -topMargin
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        TorvPageHead {
            id: enTete
            x: page.marge
            width: page.width - 2 * page.marge
            titre: page.title
            kicker: L10n.messages.commonSettings
            fait: page.subtitle
            tete: Component {
                TorvFocusable {
                    objectName: "retourAuxReglages"
                    zoom: false
                    rayon: 18
                    onActive: TorvRouteur.go("/settings")
                    Rectangle {
                        implicitWidth: 36; implicitHeight: 36; radius: 18
                        color: retour.containsMouse ? "#1FFFFFFF" : "transparent"
                        Text {
                            anchors.centerIn: parent
                            text: "\u2190"
                            font.pixelSize: 22
                            color: TorvPalette.texte
                        }
                        MouseArea {
                            id: retour
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: TorvRouteur.go("/settings")
                            Infobulle {
                                visible: retour.containsMouse
                                text: L10n.messages.settingsBackToSettings
                            }
                        }
                    }
                }
            }
        }
        Item {
            id: corpsEtroit
            x: page.marge
            y: enTete.height + 24
            width: page.width - 2 * page.marge
            height: page.large ? 0 : corps.height
        }
    }

    Column {
        id: colonneLarge
        parent: deux.zone
        width: parent ? parent.width : 0
        visible: page.large
        TitreDeRubrique {
            titre: page.title
            sousTitre: page.subtitle
        }
        Item { width: 1; height: 16 }
    }

    // The page content moves to whichever form is shown (wide: under the
    // title, inside its column, whatever order the two were made in).
    Column {
        id: corps
        parent: page.large ? colonneLarge : corpsEtroit
        width: parent ? parent.width : 0
    }
}
