import QtQuick
import Quelso

// The normal home: the hero carousel (or the top inset and 32 px without
// heroes), then the rails in their fixed order, each with a 36 px gap below,
// then 48 px. Rails are built only near the visible area (0.75 of the
// viewport ahead). `etat` is the home page's state.
ListView {
    id: accueil

    property var etat: null

    readonly property real k: TorvSalon.facteur
    readonly property real largeurFenetre: Window.width > 0 ? Window.width : width
    readonly property real marge: Theme.page(largeurFenetre)
    // Under the bar, wherever the shell put it (lower when a window corner pushed it down).
    readonly property real hautInset: TorvChromeSysteme.hautDePage
    readonly property var g: ReglesDeLAccueil.geometrie(largeurFenetre, marge, k, TorvSalon.salon)
    readonly property bool fr: L10n.francais
    // The hero slides with their actions.
    readonly property var oeuvres: {
        const liste = []
        const heros = etat ? etat.heros : []
        for (let i = 0; i < heros.length; ++i) {
            const h = heros[i]
            // What the banner reads: the texts to show (empty ones are not
            // shown) and, for a work under way, its progress.
            const o = { cle: h.cle, titre: h.titre, etiquette: h.etiquette, puces: h.puces, badge: h.badge,
                        fond: h.fond, fondNet: h.fondNet, genres: h.genres, logo: h.logo, synopsis: h.synopsis }
            if (h.avecReprise)
                o.reprise = { progression: h.progression, resteMin: h.resteMin >= 0 ? h.resteMin : undefined }
            const n = i
            o.onOuvrir = function() { accueil.etat.ouvrirHeros(n) }
            o.onPrincipal = function() { accueil.etat.principalHeros(n) }
            if (h.avecListe)
                o.maListe = { dans: h.dans, basculer: function(dans) { return accueil.etat.basculerHeros(n, dans) } }
            liste.push(o)
        }
        return liste
    }

    objectName: "accueilNormal"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // Arrows belong to the focus traversal, not to the list's current item;
    // Up and Down go rail by rail, the next one built when it is not yet.
    keyNavigationEnabled: false
    // No current row: a list view gives the focus to its current item
    // whenever that item changes (rows removed or inserted as a snapshot
    // comes), which would take it from the focused card.
    currentIndex: -1
    Parcours.rangees: true
    cacheBuffer: Math.max(0, Math.round(height * 0.75))
    model: lignes

    // The entries of a poster card's menu.
    function menuDe(cle, film) {
        const entrees = accueil.etat ? accueil.etat.menuFor(cle, film) : []
        const liste = []
        for (let n = 0; n < entrees.length; ++n) {
            const choix = n
            liste.push({ icone: entrees[n].icone, libelle: entrees[n].libelle,
                         action: function() { accueil.etat.choisirDansLeMenu(cle, film, choix) } })
        }
        return liste
    }

    // One row per rail. A new snapshot refreshes the rows in place: a rail
    // that comes or goes adds or removes its own row only, so the row that
    // holds the focus keeps it.
    ListModel { id: lignes }
    function synchroniser() {
        const rails = etat ? etat.rails : []
        const genres = []
        for (let i = 0; i < rails.length; ++i)
            genres.push(rails[i].genre)
        for (let i = lignes.count - 1; i >= 0; --i)
            if (genres.indexOf(lignes.get(i).genre) < 0)
                lignes.remove(i)
        // The rails keep a fixed order; rows found in another order start afresh.
        for (let i = 0, depuis = 0; i < lignes.count; ++i) {
            const j = genres.indexOf(lignes.get(i).genre, depuis)
            if (j < 0) {
                lignes.clear()
                break
            }
            depuis = j + 1
        }
        const place = genres.indexOf(genreDuFocus)
        for (let i = 0; i < genres.length; ++i)
            if (i >= lignes.count || lignes.get(i).genre !== genres[i]) {
                lignes.insert(i, { genre: genres[i] })
                if (i < place)
                    aReplacer = true
            }
        replacerSiPret()
    }
    Connections {
        target: accueil.etat
        function onPageReconstruite() { accueil.synchroniser() }
    }

    // A rail that comes above the focused row (Resume, back from a first
    // film) would push the focused card down, or the focus coming back would
    // centre it under the new rail's title. Once both the rows are in and the
    // focus is back on its card, whichever comes last, the view shows the
    // focused row's own title under the bar and the card whole; Home from its
    // top when that row is the first.
    property string genreDuFocus: ""
    property bool aReplacer: false
    // The list's own child (a row, the header…) that holds `item`, or null.
    function enfantDe(item) {
        for (let f = item; f; f = f.parent)
            if (f.parent === accueil.contentItem)
                return f
        return null
    }
    // The row that holds `item`, or null.
    function rangeeDe(item) {
        const e = enfantDe(item)
        return e && e.objectName.startsWith("rangee.") ? e : null
    }
    function replacerSiPret() {
        const rangee = rangeeDe(Window.activeFocusItem)
        if (!aReplacer || !rangee || rangee.genre !== genreDuFocus)
            return
        aReplacer = false
        // After the focus's own scroll into view, which this one replaces.
        Qt.callLater(replacer)
    }
    function replacer() {
        const carte = Window.activeFocusItem
        const rangee = rangeeDe(carte)
        if (!rangee || !accueil.etat)
            return
        accueil.forceLayout()
        accueil.etat.montrerLaRangee(rangee, carte, accueil.hautInset, rangee.index === 0)
    }
    Connections {
        target: accueil.Window.window
        function onActiveFocusItemChanged() {
            // Moved on Home to another row or the hero: nothing left to place.
            const e = accueil.enfantDe(accueil.Window.activeFocusItem)
            if (e) {
                const genre = e.objectName.startsWith("rangee.") ? e.genre : ""
                if (genre !== accueil.genreDuFocus) {
                    accueil.aReplacer = false
                    accueil.genreDuFocus = genre
                }
            }
            accueil.replacerSiPret()
        }
    }
    Component.onCompleted: synchroniser()

    header: Item {
        width: accueil.width
        height: chargeurDuHeros.active ? chargeurDuHeros.height : accueil.hautInset + 32
        Loader {
            id: chargeurDuHeros
            objectName: "chargeurDuHeros"
            width: accueil.width
            active: accueil.oeuvres.length > 0
            sourceComponent: TorvHeros {
                objectName: "herosDeLAccueil"
                width: accueil.width
                items: accueil.oeuvres
                cadence: accueil.etat ? accueil.etat.cadenceDuHeros : 8000
                hauteurVisible: accueil.height
                haut: accueil.hautInset
                surprise: function() { accueil.etat.surprendre() }
            }
        }
    }
    footer: Item { width: accueil.width; height: 48 }

    delegate: Item {
        id: ligne

        required property int index
        required property string genre
        readonly property var donnees: accueil.etat && accueil.etat.rails[index] ? accueil.etat.rails[index] : ({})
        // The television rail's channels are read again alone (re-sorted every
        // few minutes): its cards take them from there, never from the page's
        // first composition, so a card's name, logo, programmes and play agree.
        readonly property var cartes: genre === "television" && accueil.etat ? accueil.etat.television.cartes || []
                                      : donnees.cartes ? donnees.cartes : []

        objectName: "rangee." + genre
        width: accueil.width
        height: chargeur.item ? (chargeur.item as Item).implicitHeight + 36 : 0

        function hauteurDuRail() {
            if (genre === "nouveautes")
                return accueil.g.hauteurRailVedette
            if (genre === "reprise" || genre === "nouveauxEpisodes")
                return accueil.g.hauteurRailReprise
            if (genre === "television")
                return Antenne.hauteurRail(accueil.k)
            return accueil.g.hauteurRailAffiches
        }
        function carteDuRail() {
            switch (genre) {
            case "nouveautes": return vedette
            case "reprise": return reprise
            case "nouveauxEpisodes": return episode
            case "television": return chaine
            case "topFilms":
            case "topSeries": return classee
            default: return affiche
            }
        }

        Loader {
            id: chargeur
            width: ligne.width
            sourceComponent: ligne.genre === "aLaUne" ? banniere : rangee
        }

        Component {
            id: rangee
            RangeeEtalee {
                objectName: "rail." + ligne.genre
                width: ligne.width
                titre: ligne.genre === "television" && accueil.etat ? accueil.etat.television.titre || "" : ligne.donnees.titre || ""
                cartes: ligne.cartes
                hauteur: ligne.hauteurDuRail()
                carte: ligne.carteDuRail()
                voirTout: ligne.donnees.voirTout ? function() { TorvRouteur.go(ligne.donnees.voirTout) } : null
            }
        }
        Component {
            id: banniere
            Item {
                implicitHeight: 280
                FeaturedBanner {
                    objectName: "banniereALaUne"
                    x: accueil.marge
                    width: ligne.width - 2 * accueil.marge
                    height: 280
                    film: accueil.etat ? accueil.etat.aLaUne : ({})
                    jouer: function() { accueil.etat.jouerALaUne() }
                    ouvrir: function() { accueil.etat.ouvrirALaUne() }
                }
            }
        }
        Component {
            id: vedette
            SpotlightCard {
                required property int index
                readonly property var m: ligne.cartes[index] || ({})
                objectName: "carte." + ligne.genre + "." + index
                titre: m.titre || ""
                sousTitre: m.sousTitre || ""
                image: m.image || ""
                badge: m.badge || ""
                mesures: accueil.g
                onTouchee: accueil.etat.toucherCarte(ligne.genre, m.i)
            }
        }
        Component {
            id: reprise
            ResumeCard {
                required property int index
                readonly property var m: ligne.cartes[index] || ({})
                objectName: "carte." + ligne.genre + "." + index
                titre: m.titre || ""
                sousTitre: m.sousTitre || ""
                fin: m.reste || ""
                image: m.image || ""
                secours: m.secours || []
                progression: m.progression || 0
                mesures: accueil.g
                onTouchee: accueil.etat.toucherCarte(ligne.genre, m.i)
                onRetirer: accueil.etat.retirerCarte(ligne.genre, m.i)
            }
        }
        Component {
            id: episode
            NewEpisodeCard {
                required property int index
                readonly property var m: ligne.cartes[index] || ({})
                objectName: "carte." + ligne.genre + "." + index
                titre: m.titre || ""
                saison: m.saison || ""
                episode: m.episode || ""
                image: m.image || ""
                mesures: accueil.g
                onTouchee: accueil.etat.toucherCarte(ligne.genre, m.i)
            }
        }
        Component {
            id: affiche
            PosterCard {
                required property int index
                readonly property var m: ligne.cartes[index] || ({})
                objectName: "carte." + ligne.genre + "." + index
                titre: m.titre || ""
                adresseAffiche: m.affiche || ""
                adressesDeSecours: m.secours || []
                sousTitre: m.sousTitre || ""
                annee: m.annee > 0 ? m.annee : undefined
                vu: m.vu === true
                retirer: m.retirable === true ? function() { accueil.etat.retirerCarte(ligne.genre, m.i) } : null
                infoRetirer: L10n.messages.browseRemoveFromMyList
                menu: function() { return accueil.menuDe(m.cle, m.film === true) }
                onTouchee: accueil.etat.toucherCarte(ligne.genre, m.i)
                onApproche: accueil.etat.prechargerCarte(ligne.genre, m.i)
            }
        }
        Component {
            id: classee
            RankedPosterCard {
                required property int index
                readonly property var m: ligne.cartes[index] || ({})
                objectName: "carte." + ligne.genre + "." + index
                rang: m.rang || index + 1
                longueur: m.longueur || 0
                titre: m.titre || ""
                adresseAffiche: m.affiche || ""
                adressesDeSecours: m.secours || []
                sousTitre: m.sousTitre || ""
                vu: m.vu === true
                onTouchee: accueil.etat.toucherCarte(ligne.genre, m.i)
                onApproche: accueil.etat.prechargerCarte(ligne.genre, m.i)
            }
        }
        Component {
            id: chaine
            TorvAntennaCard {
                required property int index
                objectName: "carte." + ligne.genre + "." + index
                chaine: ligne.cartes[index] || ({})
                largeur: accueil.g.largeurChaine
                programmes: function() { return accueil.etat.programmesDe(index) }
                tic: accueil.etat ? accueil.etat.versionProgrammes : 0
                onTouchee: accueil.etat.jouerChaine(index)
            }
        }
    }
}
