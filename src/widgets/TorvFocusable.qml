import QtQuick
import Quelso

// Wraps a clickable element for keyboard and remote: connect onActive (and
// onAppuiLong with avecAppuiLong: true). The child sits 3 px inside the
// wrapper; while focused in remote mode a ring, a shadow and a slight zoom show.
EtatFocusable {
    id: racine

    default property alias contenu: corps.data

    implicitWidth: (corps.children.length > 0 ? corps.children[0].implicitWidth : 0) + 2 * 3
    implicitHeight: (corps.children.length > 0 ? corps.children[0].implicitHeight : 0) + 2 * 3

    Item {
        id: pile
        anchors.fill: parent
        scale: racine.echelle
        transformOrigin: Item.Center

        Loader {
            id: ombre
            anchors.fill: parent
            anchors.margins: -1
            active: racine.vivant && racine.ombre > 0
            source: "OmbreDuFocus.qml"
            onLoaded: {
                item.rayon = Qt.binding(() => racine.rayon)
                item.opacity = Qt.binding(() => racine.ombre)
            }
        }

        Item {
            id: corps
            anchors.fill: parent
            anchors.margins: 3
        }

        Loader {
            id: anneau
            anchors.fill: parent
            anchors.margins: -racine.debordAnneau
            active: racine.vivant
            sourceComponent: Rectangle {
                color: "transparent"
                radius: racine.rayon > 0 ? racine.rayon + racine.debordAnneau : 0
                border.width: racine.largeurAnneau
                border.color: Qt.rgba(TorvPalette.contourFocus.r, TorvPalette.contourFocus.g,
                                      TorvPalette.contourFocus.b, racine.anneau)
                antialiasing: racine.rayon > 0
            }
        }
    }
}
