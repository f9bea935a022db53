import QtQuick
import Quelso

// The first screen of a record page: the backdrop with its gradients in a
// layer of its own, dissolving into the page at its bottom and scrolling at
// 45 % of the page's pace; the upper block ending at the split line, the lower
// block starting there, and the back pill on top.
//   HerosPleinCadre { plan: p; cotes: c; defilement: flick; fond: visuel; haut: blocHaut; bas: blocBas }
Item {
    id: heros

    property var plan
    property var cotes: KitDeFiche.cotesConstantes()
    property Component fond: null
    property Flickable defilement: null
    property Component haut: null
    property Component bas: null
    property Component retour: null

    readonly property real s: cotes.echelle
    readonly property real offset: defilement ? defilement.contentY - defilement.originY : 0
    readonly property var parallaxe: ReglesPleinCadre.parallaxe(offset, plan ? plan.hauteurDuHeros : 0)
    readonly property real largeurContenu: Math.max(0, cotes.largeur - 2 * cotes.marge)

    implicitWidth: cotes.largeur
    implicitHeight: plan ? plan.hauteurMinDuHeros : 0

    Item {
        id: zone
        objectName: "zoneDuFond"
        width: heros.width
        height: heros.plan ? heros.plan.hauteurDuHeros : 0
        clip: true

        DissolutionDuHeros {
            anchors.fill: parent
            fraction: 0.8
            Item {
                id: couche
                objectName: "coucheDuFond"
                width: zone.width
                height: zone.height
                y: heros.parallaxe.translation
                visible: heros.parallaxe.visible
                // Its own repaint layer: a scroll only moves it.
                layer.enabled: true
                Loader {
                    anchors.fill: parent
                    sourceComponent: heros.fond
                }
                DegradesDuHeros {
                    anchors.fill: parent
                    plan: heros.plan
                    cotes: heros.cotes
                }
            }
        }
    }

    Item {
        objectName: "boiteDuHaut"
        x: heros.cotes.marge
        y: heros.plan ? heros.plan.hautDuBloc : 0
        width: heros.cotes.compacte ? heros.largeurContenu : heros.cotes.colonne
        height: heros.plan ? Math.max(0, heros.plan.ligneDePartage - heros.plan.hautDuBloc) : 0
        // Placed by x and y, never by anchors that swap between left and
        // centre: for a moment both would hold, the anchors would give the
        // loader a width of their own and the loader would then force it on
        // the block for good (0 when the page starts without its width).
        Loader {
            sourceComponent: heros.haut
            x: heros.cotes.compacte ? (parent.width - width) / 2 : 0
            y: parent.height - height
        }
    }

    Item {
        objectName: "boiteDuBas"
        x: heros.cotes.marge
        y: heros.plan ? heros.plan.ligneDePartage : 0
        width: heros.largeurContenu
        height: Math.max(0, heros.height - y - 70 * heros.s)
        Loader {
            sourceComponent: heros.bas
            x: heros.cotes.compacte ? (parent.width - width) / 2 : 0
        }
    }

    // The back pill, clear of the window's edge and of the top bar.
    Loader {
        x: 24
        y: (heros.plan ? heros.plan.retraitHaut : 0) + 12
        sourceComponent: heros.retour
    }
}
