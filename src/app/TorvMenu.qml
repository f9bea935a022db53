import QtQuick
import Quelso

// The menu around every tab page: the page, the shell's layers, then the
// chrome (the bar, the split bar with its low pill, or the television rail)
// in the menu's focus scope. Arrow keys that nothing below handled reach
// EtatDuMenu, which moves the focus between the page and the menu.
EtatDuMenu {
    id: menu

    property real haut: 0
    property real reserveDroite: 0
    property bool clavier: false
    property real insetBas: 0
    property Item pageCourante: null

    default property alias page: conteneurPage.data
    // The shell's further layers, each saying its layer kind (TorvPile.couche).
    property list<Item> couches

    readonly property real k: TorvSalon.facteur
    readonly property real gaucheSysteme: overscanGauche
    readonly property real droiteSysteme: overscanDroite
    readonly property real basSysteme: overscanBas
    readonly property real hautSysteme: overscanHaut
    readonly property string emplacement: TorvRouteur.chemin

    porteeDuMenu: portee

    TorvPile {
        id: pile
        objectName: "pileDuShell"
        anchors.fill: parent
        etages: {
            const liste = [conteneurPage]
            for (let i = 0; i < menu.couches.length; ++i)
                liste.push(menu.couches[i])
            liste.push(chrome)
            return liste
        }

        Item {
            id: conteneurPage
            objectName: "contenuDuShell"
            anchors.fill: parent
            focus: true
            TorvPile.couche: TorvCouches.contenu
        }

        Item {
            id: chrome
            objectName: "chromeDuMenu"
            anchors.fill: parent
            TorvPile.couche: TorvCouches.coquille

            FocusScope {
                id: portee
                objectName: "menu QUELSO"
                anchors.fill: parent

                // The bar: one capsule, or the top row of the split bar.
                Item {
                    id: barre
                    objectName: "barreDuMenu"
                    visible: !menu.rail
                    x: menu.gaucheSysteme + (menu.scindee ? 0 : 22 * menu.k)
                    y: menu.haut
                    width: Math.max(0, menu.width - x - (menu.scindee
                                    ? Math.max(menu.droiteSysteme, menu.reserveDroite - 22 * menu.k)
                                    : menu.droiteSysteme + 22 * menu.k))
                    height: capsule.item ? (capsule.item as Item).height : 0
                    // The reserve keeps the capsule clear of the window buttons.
                    readonly property real retrait: Math.max(0, menu.reserveDroite - menu.droiteSysteme - 22 * menu.k)

                    Loader {
                        id: capsule
                        active: !menu.rail
                        x: !menu.scindee && item ? TorvNav.placeDeLaPilule(barre.width, barre.retrait, (item as Item).width) : 0
                        sourceComponent: menu.scindee ? barreScindee : pilule
                    }

                    Component {
                        id: pilule
                        NavPill {
                            objectName: "torv-chrome-pilule"
                            avecActions: true
                            offerte: Math.max(0, barre.width - barre.retrait)
                        }
                    }
                    Component {
                        id: barreScindee
                        BarreScindee {
                            offerte: barre.width
                        }
                    }
                }

                // The low pill of the split bar, hidden under an on-screen keyboard.
                Item {
                    id: piluleBasse
                    objectName: "piluleBasse"
                    visible: menu.scindee && !menu.clavier && !menu.rail
                    x: menu.gaucheSysteme
                    width: Math.max(0, menu.width - menu.gaucheSysteme - menu.droiteSysteme)
                    height: basse.item ? (basse.item as Item).height : 0
                    y: menu.height - menu.insetBas - 18 - menu.basSysteme - height

                    Loader {
                        id: basse
                        active: piluleBasse.visible
                        anchors.horizontalCenter: parent.horizontalCenter
                        sourceComponent: NavPill {
                            objectName: "torv-chrome-pilule"
                            avecActions: false
                            offerte: piluleBasse.width
                        }
                    }
                }

                // The television rail, at the left inside the overscan margins.
                Loader {
                    id: rail
                    objectName: "railDuMenu"
                    active: menu.rail
                    x: menu.gaucheSysteme + 6 * menu.k
                    y: menu.hautSysteme
                    sourceComponent: RailTelevision {
                        etatDuMenu: menu
                        porteeDuRail: portee
                        hauteurDisponible: menu.hauteurPage
                    }
                }
            }
        }
    }

    DefilementDePage {
        page: menu.pageCourante
    }
}
