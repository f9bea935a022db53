import QtQuick
import QtQuick.Controls.Basic
import Quelso

// One destination in the capsule: its label (or its icon alone, with the label
// as tooltip), lit on its own location, bright under the pointer or the remote
// focus. Resting on it prefetches the live data of channels and guide.
TorvFocusable {
    id: item

    property string route
    property string icone
    property string label
    property bool allume: false
    property bool iconesSeules: false
    property bool survole: false
    property bool focalisee: false
    readonly property real k: TorvSalon.facteur
    // The theme's label size where the item stands: it follows the salon
    // display and its factor as they change, not only as the item is made.
    readonly property real tailleLibelle: TorvSalon.texte.labelLarge.taille > 0 ? TorvSalon.texte.labelLarge.taille : 14
    readonly property bool brillant: allume || survole || (focalisee && ModeTelecommande.actif)
    readonly property color couleur: brillant ? TorvPalette.texte : TorvPalette.texteDoux
    readonly property real margeItem: (iconesSeules ? 10 : 16) * k

    objectName: "destination:" + route
    zoom: true
    primaireSeulement: false
    peutFocaliser: true
    rayon: 999
    // Read, so that the width follows the size and factor: the measure takes them from the context.
    width: item.k > 0 && item.tailleLibelle > 0 ? TorvNav.largeurOnglet(item, route, !iconesSeules, L10n.langue) : 0
    height: boite.height + 6
    onActive: TorvNav.allerEtRendreLaMain(item, route)
    onFocusChange: focalise => {
        item.focalisee = focalise
        approche.focus(focalise)
    }

    ApprocheDOnglet {
        id: approche
        route: item.route
    }

    Rectangle {
        id: boite

        width: item.width - 6
        height: Math.max(item.k > 1 ? 42 : 0, (item.iconesSeules ? 20 * item.k : libelle.implicitHeight) + 2 * 9 * item.k)
        radius: height / 2
        color: item.allume ? "#1EFFFFFF" : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

        Text {
            id: libelle
            objectName: "libelleDeDestination"
            anchors.centerIn: parent
            visible: !item.iconesSeules
            text: item.label
            font.family: "Outfit"
            font.pixelSize: item.tailleLibelle
            font.weight: item.allume ? Font.Medium : Font.Normal
            color: item.couleur
        }
        QuelsoIcon {
            anchors.centerIn: parent
            visible: item.iconesSeules
            svg: item.icone
            taille: 20 * item.k
            width: taille
            height: taille
            couleur: item.couleur
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: {
                item.survole = true
                approche.entree()
            }
            onExited: {
                item.survole = false
                approche.sortie()
            }
            onPressed: approche.appui()
            onClicked: TorvNav.allerEtRendreLaMain(item, item.route)
        }

        Infobulle {
            visible: item.iconesSeules && item.survole
            text: item.label
            delay: 400
        }
    }
}
