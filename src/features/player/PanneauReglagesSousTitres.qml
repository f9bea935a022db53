import QtQuick
import Quelso

// The subtitle appearance panel: size, backdrop and height, each value
// chosen at once (reported through `surChangement`) while the panel stays
// open. Settings are carried by their stored codes:
//   { taille: "petite" | "normale" | "grande" | "tres_grande",
//     fond: "contour" | "voile" | "bandeau", position: "bas" | "releve" | "tres_releve" }
PanneauChoix {
    id: reglagesPanneau

    property var reglages: ({ taille: "normale", fond: "voile", position: "bas" })
    property var surChangement: null
    property bool pisteImage: false
    // Set by the opener from C++: it carries the three inputs and hears the changes.
    property var demande: null

    property var courants: demande ? demande.reglages : reglages

    function _choisir(champ, valeur) {
        const r = { taille: courants.taille, fond: courants.fond, position: courants.position }
        r[champ] = valeur
        cleRetenue = champ + ":" + valeur
        courants = r
        if (demande)
            demande.changer(r.taille, r.fond, r.position)
        if (typeof surChangement === "function")
            surChangement(r)
    }

    function _valeurs(champ, liste) {
        return liste.map(v => ({ libelle: v[1], actif: courants[champ] === v[0], cle: champ + ":" + v[0],
                                 action: function() { reglagesPanneau._choisir(champ, v[0]) } }))
    }

    // Named for what it sets: the deck's "Apparence" line opens it over the video.
    titre: L10n.messages.playerSubtitleAppearance
    readonly property var _plan: {
        const l = []
        const s = {}
        if (demande ? demande.pisteImage : pisteImage)
            l.push({ libelle: L10n.messages.subtitlesImageTrackHint, note: true })
        s[l.length] = L10n.messages.subtitlesSize
        l.push(..._valeurs("taille", [["petite", L10n.messages.subtitlesSizeSmall],
                                      ["normale", L10n.messages.subtitlesSizeNormal],
                                      ["grande", L10n.messages.subtitlesSizeLarge],
                                      ["tres_grande", L10n.messages.subtitlesSizeExtraLarge]]))
        s[l.length] = L10n.messages.subtitlesBackdrop
        l.push(..._valeurs("fond", [["contour", L10n.messages.subtitlesBackdropOutline],
                                    ["voile", L10n.messages.subtitlesBackdropPanel],
                                    ["bandeau", L10n.messages.subtitlesBackdropBand]]))
        if (courants.fond === "contour")
            l.push({ libelle: L10n.messages.subtitlesOutlineHint, note: true })
        s[l.length] = L10n.messages.subtitlesHeight
        l.push(..._valeurs("position", [["bas", L10n.messages.subtitlesPositionLow],
                                        ["releve", L10n.messages.subtitlesPositionRaised],
                                        ["tres_releve", L10n.messages.subtitlesPositionHigh]]))
        return { choix: l, sections: s }
    }
    choix: _plan.choix
    sections: _plan.sections
}
