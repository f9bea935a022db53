import QtQuick
import Quelso

// The profile button: the active profile's avatar at the right end of the
// bar, or the last row of the television rail. Its menu switches profile and
// leads to the history, to profile management and back to the gate.
Item {
    id: bouton

    property bool formeRail: false
    property bool deplie: false
    property bool surligne: false
    readonly property real k: TorvSalon.facteur
    readonly property profilDuBouton actif: etat.actif
    readonly property string infobulle: L10n.messages.commonProfiles

    function ouvrir() {
        if (formeRail)
            ligne.ouvrirLeMenu()
        else
            menuBouton.ouvrir()
    }

    implicitWidth: formeRail ? ligne.implicitWidth : focusable.implicitWidth
    implicitHeight: formeRail ? ligne.implicitHeight : focusable.implicitHeight

    EtatDuBoutonDeProfil {
        id: etat
        bouton: bouton
    }

    TorvFocusable {
        id: focusable
        objectName: "focusDuProfil"
        visible: !bouton.formeRail
        enabled: !bouton.formeRail
        rayon: 999
        zoom: true
        primaireSeulement: false
        peutFocaliser: true
        onActive: menuBouton.ouvrir()
        onFocusChange: focalise => bouton.surligne = focalise

        TorvMenuBouton {
            id: menuBouton
            objectName: "menuDuProfil"
            entrees: function() { return etat.entrees() }
            infobulle: bouton.infobulle
            decalage: Qt.point(0, 47)
            onChoisi: valeur => etat.choisir(valeur)

            Rectangle {
                implicitWidth: 38 * bouton.k
                implicitHeight: 38 * bouton.k
                radius: 999
                color: bouton.surligne ? "#14FFFFFF" : "transparent"
                Behavior on color { ColorAnimation { duration: 140 } }

                QuelsoAvatar {
                    objectName: "avatarDuProfil"
                    anchors.centerIn: parent
                    profil: bouton.actif.present
                    nom: bouton.actif.nom
                    avatar: bouton.actif.avatar
                    taille: 38 * bouton.k
                    rempli: true
                    fond: "#0FFFFFFF"
                    couleurTexte: "#F4F2F8"
                }
            }
        }
        HoverHandler {
            onHoveredChanged: bouton.surligne = hovered
        }
    }

    LigneRail {
        id: ligne
        visible: bouton.formeRail
        enabled: bouton.formeRail
        width: bouton.width
        label: etat.libelleRail
        deplie: bouton.deplie
        allumee: false
        icone: Component {
            Item {
                property color couleur
                QuelsoAvatar {
                    objectName: "avatarDuProfil"
                    anchors.centerIn: parent
                    profil: bouton.actif.present
                    nom: bouton.actif.nom
                    avatar: bouton.actif.avatar
                    taille: 30 * bouton.k
                    rempli: false
                    couleurTexte: parent.couleur
                }
            }
        }
        entreesDuMenu: function() { return etat.entrees() }
        infobulleDuMenu: bouton.infobulle
        decalageDuMenu: TorvRailQml.decalageMenu(bouton)
        onChoisiDuMenu: valeur => etat.choisir(valeur)
    }
}
