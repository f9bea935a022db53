import QtQuick
import Quelso

// The shell: the router's six branches inside the menu's frame. EtatDuShell
// computes the layout (bar top, corner reserve, split bar, television rail and
// overscan) and runs Back: Escape, held or not, and every refused pop.
EtatDuShell {
    id: shell

    objectName: "shell"
    focus: true
    menu: menu
    dialogueDeSortie: confirmation

    TorvSalon {
        anchors.fill: parent
        salon: shell.salon
        facteur: shell.facteur

        TorvMenu {
            id: menu
            anchors.fill: parent
            focus: true
            overscan: shell.cadre.overscan
            haut: shell.cadre.haut
            reserveDroite: shell.cadre.reserveDroite
            rail: shell.cadre.rail
            focusGuide: shell.cadre.rail
            clavier: shell.cadre.clavier
            hauteurPage: shell.cadre.hauteurPage
            scindee: shell.cadre.scindee
            insetBas: shell.cadre.insetBasSysteme
            pageCourante: onglets.pageCourante

            // On a television, the hero picture of the current page runs on
            // to the screen's edges in the frame around the page.
            Loader {
                objectName: "decorAutourDeLaPage"
                anchors.fill: parent
                active: Televiseur.actif
                sourceComponent: DecorDuHerosAutourDeLaPage {
                    margeGauche: shell.cadre.pageGauche
                    margeHaut: shell.cadre.pageHaut
                    margeDroite: shell.cadre.pageDroite
                    margeBas: shell.cadre.pageBas
                    cheminCourant: TorvRouteur.chemin
                }
            }

            TorvChromeSysteme {
                anchors.fill: parent
                anchors.leftMargin: shell.cadre.pageGauche
                anchors.topMargin: shell.cadre.pageHaut
                anchors.rightMargin: shell.cadre.pageDroite
                anchors.bottomMargin: shell.cadre.pageBas
                decalageHaut: shell.cadre.decalageHaut

                TorvArrangement {
                    anchors.fill: parent
                    barreScindee: shell.cadre.scindee
                    paddingBas: shell.cadre.paddingBasPage

                    RailPose {
                        anchors.fill: parent
                        actif: shell.cadre.rail

                        OngletsMontes {
                            id: onglets
                            anchors.fill: parent
                            focus: true
                            gardes: [0, 1, 2, 3, 4]
                        }
                    }
                }
            }

            couches: [
                // Dragging the top strip moves the window (up to the window corner).
                ZoneDeDeplacement {
                    objectName: "bandeDeDeplacement"
                    TorvPile.couche: TorvCouches.coquille
                    x: 0
                    y: 0
                    width: Math.max(0, menu.width - menu.TorvCoinFenetre.largeur)
                    height: 24
                }
            ]
        }
    }

    Component {
        id: confirmation

        TorvFenetre {
            objectName: "confirmationDeSortie"
            titre: L10n.messages.shellQuitTitle
            corps: L10n.messages.shellQuitBody
            largeurMax: 560
            marge: 24
            actions: [
                { texte: L10n.messages.commonCancel, valeur: false, premier: true },
                { texte: L10n.messages.shellQuitAction, valeur: true, plein: true }
            ]
        }
    }
}
