import QtQuick
import Quelso

// The news bell: in the bar a round button, in the television rail a row. Its
// list shows the latest films and series; opening it marks them seen.
Item {
    id: cloche

    property bool formeRail: false
    property bool deplie: false
    property bool surligne: false
    readonly property real k: TorvSalon.facteur
    readonly property string libelle: L10n.messages.commonWhatsNew
    readonly property bool point: etat.point

    function ouvrir() {
        if (formeRail)
            ligne.ouvrirLeMenu()
        else
            menuBouton.ouvrir()
    }

    implicitWidth: formeRail ? ligne.implicitWidth : focusable.implicitWidth
    implicitHeight: formeRail ? ligne.implicitHeight : focusable.implicitHeight
    // Every change of the pointer or the focus is a build of the bell.
    onSurligneChanged: etat.construire()

    EtatDeLaCloche {
        id: etat
    }

    TorvFocusable {
        id: focusable
        objectName: "focusDeLaCloche"
        visible: !cloche.formeRail
        enabled: !cloche.formeRail
        rayon: 999
        zoom: true
        primaireSeulement: false
        peutFocaliser: true
        onActive: menuBouton.ouvrir()
        onFocusChange: focalise => cloche.surligne = focalise

        TorvMenuBouton {
            id: menuBouton
            objectName: "menuDeLaCloche"
            entrees: function() { return etat.entrees() }
            surOuverture: function() { etat.vues() }
            infobulle: cloche.libelle
            decalage: Qt.point(0, 49)
            onChoisi: valeur => etat.choisir(valeur)

            CercleDeCloche {
                point: etat.point
                surligne: cloche.surligne
            }
        }
        HoverHandler {
            onHoveredChanged: cloche.surligne = hovered
        }
    }

    LigneRail {
        id: ligne
        visible: cloche.formeRail
        enabled: cloche.formeRail
        width: cloche.width
        label: cloche.libelle
        deplie: cloche.deplie
        allumee: false
        icone: Component {
            Item {
                property color couleur
                QuelsoIcon {
                    anchors.fill: parent
                    svg: QuelsoIcons.iconeCloche
                    taille: 24 * cloche.k
                    couleur: parent.couleur
                }
                Pastille {
                    visible: etat.point
                    diametre: 9 * cloche.k
                    anchors.top: parent.top
                    anchors.right: parent.right
                }
            }
        }
        entreesDuMenu: function() { return etat.entrees() }
        surOuvertureDuMenu: function() { etat.vues() }
        infobulleDuMenu: cloche.libelle
        decalageDuMenu: TorvRailQml.decalageMenu(cloche)
        onChoisiDuMenu: valeur => etat.choisir(valeur)
        onFocaliseeChanged: cloche.surligne = focalisee
        onSurvoleeChanged: cloche.surligne = survolee
    }
}
