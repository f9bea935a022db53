import QtQuick
import Quelso

// The similar-titles rail of a record page: the kit's row over the page
// state's cards, each card preloading its title when approached and opening
// it when pressed.
RangeeSimilaires {
    id: rail

    // The page state: approcherSimilaire(i) and ouvrirSimilaire(i).
    property var etat: null
    property var cartesDuRail: []

    objectName: "rang des similaires"
    cartes: {
        const l = []
        for (let i = 0; i < rail.cartesDuRail.length; ++i) {
            const c = Object.assign({}, rail.cartesDuRail[i])
            const n = i
            c.approche = function() { if (rail.etat) rail.etat.approcherSimilaire(n) }
            c.ouvrir = function() { if (rail.etat) rail.etat.ouvrirSimilaire(n) }
            l.push(c)
        }
        return l
    }
}
