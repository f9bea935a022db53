import QtQuick
import Quelso

// The top row of the split bar: the profile button on the left and the actions
// on the right, or, while a record page offers its Back action, the Back pill
// on the left and the profile button beside the actions. `offerte` is the width
// given (< 0: unbounded); the row is scaled down when even the shrunk form
// does not fit.
Item {
    id: barre

    property real offerte: -1
    readonly property real k: TorvSalon.facteur
    readonly property bool avecRetour: RetourDansLaBarre.present
    readonly property var mesures: avecRetour ? TorvNav.rangeeAvecRetour(barre, offerte) : null
    readonly property real marge: avecRetour && mesures ? mesures.marge : 16 * k - 3
    readonly property real cote: avecRetour && mesures ? mesures.cote : 22 * k
    readonly property real largeurNaturelle: avecRetour && mesures ? mesures.largeur : TorvNav.rangeeSansRetour(barre, offerte)
    readonly property real echelle: offerte >= 0 && largeurNaturelle > offerte && largeurNaturelle > 0
                                    ? offerte / largeurNaturelle : 1

    width: largeurNaturelle * echelle
    height: rangee.height * echelle

    component Pilule: SurfaceMenu {
        id: pilule
        default property alias corps: dedans.data
        property real marge: 16 * barre.k - 3

        width: dedans.childrenRect.width + 2 * (marge + 1)
        height: dedans.childrenRect.height + 2 * (2 * barre.k + 1)

        Row {
            id: dedans
            x: pilule.marge + 1
            y: 2 * barre.k + 1
            spacing: 6 * barre.k
        }
    }

    Item {
        id: rangee

        width: barre.largeurNaturelle
        height: Math.max(gauche.height, droite.height)
        transformOrigin: Item.TopLeft
        scale: barre.echelle

        Pilule {
            id: gauche
            objectName: barre.avecRetour ? "piluleDuRetour" : "piluleDuProfil"
            x: barre.cote
            marge: barre.marge

            CircleAction {
                visible: barre.avecRetour
                icone: QuelsoIcons.iconeRetour
                label: L10n.messages.commonBack
                declencher: function() { RetourDansLaBarre.declencher() }
            }
            BoutonDeProfil {
                objectName: "torv-chrome-avatar"
                visible: !barre.avecRetour
            }
        }

        Pilule {
            id: droite
            objectName: "piluleDesActions"
            x: rangee.width - barre.cote - width
            marge: barre.marge

            RightActions {
                objectName: "torv-chrome-actions"
            }
            BoutonDeProfil {
                objectName: "torv-chrome-avatar"
                visible: barre.avecRetour
            }
        }
    }
}
