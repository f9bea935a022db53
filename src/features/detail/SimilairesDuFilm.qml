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
            const d = rail.cartesDuRail[i]
            const n = i
            l.push({
                titre: d.titre,
                annee: d.annee > 0 ? d.annee : undefined,
                affiche: d.affiche,
                visuel: d.visuel,
                vu: d.vu,
                nouveau: d.nouveau,
                approche: function() { if (rail.etat) rail.etat.approcherSimilaire(n) },
                ouvrir: function() { if (rail.etat) rail.etat.ouvrirSimilaire(n) }
            })
        }
        return l
    }
}
