import QtQuick
import Quelso

// A row of cards rationed by the page's card budget. Until the budget grants
// anything the row is a line of skeleton tiles under its title; then a rail of
// the granted cards followed by the tiles for the rest; once its first screen
// is granted, a rail of all its cards (built lazily as it scrolls). The rail
// grows in place: cards already shown stay, the tiles item turns into the next
// card and new items are appended, so nothing shifts or is built twice.
//   RangeeAuBudget {
//       budget: etat.budget; titre: "Tendances"; hauteur: 280; total: 40; premierEcran: 9
//       plaques: Component { QueueDePlaques { largeurTuile: 150; hauteurTuile: 225 } }
//       carte: Component { PosterCard { required property int index; titre: films[index].titre } }
//   }
Item {
    id: rangee

    property alias budget: etat.budget
    property string titre
    property real hauteur: 168
    property alias total: etat.total
    property alias premierEcran: etat.premierEcran
    // A QueueDePlaques; the row sets its `nombre` to the cards still to come.
    property Component plaques: null
    // Card `index` of the row (given as the initial property `index`).
    property Component carte: null

    readonly property alias accorde: etat.accorde
    readonly property alias complet: etat.complet
    readonly property int restant: Math.max(0, total - accorde)

    implicitHeight: enPlaques.active ? enPlaques.implicitHeight : rail.implicitHeight

    RangeeAuBudgetState {
        id: etat
        onAccordeChanged: rangee.synchroniser()
        onCartesOubliees: elements.clear()
    }

    // One entry per rail item: "carte", or "plaques" for the trailing tiles.
    ListModel { id: elements }

    function synchroniser() {
        const voulus = []
        if (etat.accorde > 0 || etat.complet) {
            const cartes = etat.complet ? Math.max(0, etat.total) : etat.accorde
            for (let i = 0; i < cartes; ++i)
                voulus.push("carte")
            if (!etat.complet)
                voulus.push("plaques")
        }
        while (elements.count > voulus.length)
            elements.remove(elements.count - 1)
        for (let i = 0; i < elements.count; ++i)
            if (elements.get(i).genre !== voulus[i])
                elements.setProperty(i, "genre", voulus[i])
        for (let i = elements.count; i < voulus.length; ++i)
            elements.append({ genre: voulus[i] })
    }

    onCarteChanged: { elements.clear(); synchroniser() }
    onPlaquesChanged: { elements.clear(); synchroniser() }
    Component.onCompleted: synchroniser()

    Loader {
        id: enPlaques
        width: rangee.width
        active: !etat.complet && etat.accorde === 0
        sourceComponent: RangeeEnPlaques {
            titre: rangee.titre
            hauteur: rangee.hauteur
            plaques: rangee.plaques
            nombre: rangee.restant
        }
    }

    MediaRail {
        id: rail
        objectName: "railDeLaRangee"
        width: rangee.width
        visible: !enPlaques.active && nombre > 0
        titre: rangee.titre
        hauteur: rangee.hauteur
        modele: elements
        nombre: elements.count
        delegue: Component {
            Item {
                id: element

                required property int index
                required property string genre
                property Item contenu: null

                width: contenu ? contenu.width : 0
                height: contenu ? contenu.height : 0

                function construire() {
                    if (contenu)
                        contenu.destroy()
                    contenu = null
                    if (genre === "carte" && rangee.carte) {
                        contenu = rangee.carte.createObject(element, { index: element.index })
                    } else if (genre === "plaques" && rangee.plaques) {
                        contenu = rangee.plaques.createObject(element)
                        if (contenu)
                            contenu.nombre = Qt.binding(function() { return rangee.restant })
                    }
                }

                onGenreChanged: construire()
                Component.onCompleted: construire()
            }
        }
    }
}
