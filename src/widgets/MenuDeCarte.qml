pragma Singleton
import QtQuick
import Quelso

// The card menus: at the pointer, or anchored to the card on a television (held OK).
// Entries are PosterAction objects, or plain objects with the same fields.
QtObject {
    function entrees(actions) {
        const liste = []
        for (let i = 0; i < actions.length; ++i)
            liste.push({ texte: actions[i].libelle, valeur: i, hauteur: 40, icone: actions[i].icone })
        return liste
    }
    function lancer(actions, valeur) {
        if (valeur === undefined || valeur === null)
            return
        const a = actions[valeur]
        if (a && typeof a.action === "function")
            a.action()
    }
    // At the pointer's position in the window.
    function auPointeur(contexte, fournisseur, x, y) {
        const actions = fournisseur ? (fournisseur() || []) : []
        if (actions.length === 0)
            return false
        TorvCouches.menuAuPointeur(contexte, entrees(actions), x, y, function(valeur) { lancer(actions, valeur) })
        return true
    }
    // menuDeLaCarteAuSalon: anchored at the element, on the canvas colour.
    function auSalon(contexte, actions) {
        if (!actions || actions.length === 0)
            return false
        TorvCouches.menuPres(contexte, entrees(actions), function(valeur) { lancer(actions, valeur) }, "#FF14131A")
        return true
    }
    // appuiLongDeCarte: what a held OK key runs.
    function appuiLong(contexte, fournisseur) {
        return function() { return auSalon(contexte, fournisseur ? (fournisseur() || []) : []) }
    }
}
