import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Quelso

// One row of the television rail: an icon cell, and its label while the rail
// is unfolded. Lit on its own location, bright under the pointer or the
// focus. With a menu (`entreesDuMenu` set) the row opens that menu instead of
// running its activation, and the menu's tooltip replaces the row's.
LigneDuRail {
    id: ligne

    property string route
    property string svg
    // Builds the icon for a colour instead of `svg`: the item has a `couleur`.
    property Component icone: null
    property string label
    property bool deplie: false
    property bool autofocus: false
    property var activation: function() {}
    property var entreesDuMenu: null
    property var surOuvertureDuMenu: null
    property string infobulleDuMenu
    property point decalageDuMenu: Qt.point(0, 0)
    property bool focalisee: false
    property bool survolee: false
    readonly property real k: TorvSalon.facteur
    readonly property bool avecMenu: entreesDuMenu !== null
    readonly property color couleur: allumee || focalisee || survolee ? "#F4F2F8" : "#D9D5E3"
    readonly property real cellule: 40 * k

    signal choisiDuMenu(var valeur)

    function ouvrirLeMenu() { menuBouton.ouvrir() }

    objectName: "ligneDuRail:" + label
    implicitWidth: cellule + 6 + (deplie ? 8 * k + libelle.implicitWidth + 14 * k : 0)
    implicitHeight: cellule + 6

    ApprocheDOnglet {
        id: approche
        route: ligne.route
    }

    TorvFocusable {
        id: focusable
        objectName: "focusDeLaLigne"
        anchors.fill: parent
        rayon: 999
        zoom: true
        primaireSeulement: false
        peutFocaliser: true
        autofocus: ligne.autofocus
        onActive: ligne.avecMenu ? menuBouton.ouvrir() : ligne.activation()
        onFocusChange: focalise => {
            ligne.focalisee = focalise
            approche.focus(focalise)
        }

        Rectangle {
            id: fond
            anchors.fill: parent
            color: ligne.allumee ? "#1EFFFFFF" : ligne.survolee && !ligne.focalisee ? "#14FFFFFF" : "transparent"
            radius: height / 2

            Item {
                id: celluleIcone
                width: ligne.cellule
                height: ligne.cellule

                QuelsoIcon {
                    visible: ligne.icone === null
                    x: (parent.width - width) / 2
                    y: (ligne.cellule - 24 * ligne.k) / 2
                    svg: ligne.svg
                    taille: 24 * ligne.k
                    width: taille
                    height: taille
                    couleur: ligne.couleur
                }
                Loader {
                    active: ligne.icone !== null
                    sourceComponent: ligne.icone
                    x: (parent.width - width) / 2
                    y: (ligne.cellule - 24 * ligne.k) / 2
                    width: 24 * ligne.k
                    height: 24 * ligne.k
                    onLoaded: item.couleur = Qt.binding(() => ligne.couleur)
                }
            }

            Text {
                id: libelle
                objectName: "libelleDeLaLigne"
                visible: ligne.deplie
                x: ligne.cellule + 8 * ligne.k
                width: Math.max(0, fond.width - x - 14 * ligne.k)
                anchors.verticalCenter: parent.verticalCenter
                // Profile names are the user's text: never read as markup.
                textFormat: Text.PlainText
                text: ligne.label
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                clip: true
                font.family: "Outfit"
                font.pixelSize: TorvNav.tailleLibelle(ligne)
                font.weight: Font.Medium
                color: ligne.couleur

                // A label too long for the row fades out at its end.
                layer.enabled: ligne.deplie && implicitWidth > width
                layer.effect: OpacityMask {
                    maskSource: masque
                }
            }
            Rectangle {
                id: masque
                visible: false
                width: libelle.width
                height: libelle.height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "white" }
                    GradientStop {
                        position: Math.max(0, 1 - 24 * ligne.k / Math.max(1, libelle.width))
                        color: "white"
                    }
                    GradientStop { position: 1; color: "transparent" }
                }
            }

            TorvMenuBouton {
                id: menuBouton
                objectName: "menuDeLaLigne"
                visible: ligne.avecMenu
                actif: ligne.avecMenu
                anchors.fill: parent
                entrees: ligne.entreesDuMenu !== null ? ligne.entreesDuMenu : []
                surOuverture: ligne.surOuvertureDuMenu
                infobulle: ligne.infobulleDuMenu
                decalage: ligne.decalageDuMenu
                onChoisi: valeur => ligne.choisiDuMenu(valeur)
            }

            MouseArea {
                anchors.fill: parent
                enabled: !ligne.avecMenu
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onPressed: approche.appui()
                onClicked: ligne.activation()
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
                onHoveredChanged: {
                    ligne.survolee = hovered
                    if (hovered)
                        approche.entree()
                    else
                        approche.sortie()
                }
            }

            Infobulle {
                visible: !ligne.avecMenu && ligne.survolee && !ModeTelecommande.actif && ligne.label.length > 0
                delay: 400
                text: ligne.label
            }
        }
    }
}
