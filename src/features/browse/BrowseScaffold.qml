import QtQuick
import QtQuick.Controls.Basic as C
import Quelso

// The page of the films and series tabs: one vertical view holding the hero
// slot, the chips bar, the rows of the news mode (resume row, top 10,
// editorial rails) and the paged poster grid under its title; the skeleton
// rail during a first read; the empty state when nothing can be shown.
//   BrowseScaffold { genre: "films" }
FocusScope {
    id: page

    property string genre: "films"
    property var etatDeRoute
    property var arguments: ({})
    property bool dansLeShell: true

    readonly property bool fr: L10n.francais
    readonly property real k: TorvSalon.facteur
    readonly property real m: Theme.page(width > 0 ? width : 1200)
    readonly property real haut: TorvChromeSysteme.hautDePage
    readonly property var geo: ReglesDuParcours.grille(width, m, k, ctl.echelleAffiches, ctl.titresAffiches)
    readonly property real hauteurRail: 293 * k
    readonly property real largeurAffiche: 150 * k
    readonly property bool news: ctl.mode === "news"
    readonly property alias controleur: ctl
    readonly property alias grille: grille
    // The chip that last had the focus: where Up from the first line goes.
    property Item dernierePastille: null
    // Whether the grid's cells last held the focus (not the chips bar).
    property bool focusDansLaGrille: true

    objectName: genre === "series" ? "SeriesPage" : "MoviesPage"

    ControleurDuParcours {
        id: ctl
        genre: page.genre
        francais: page.fr
    }

    // The tab has slid in: the rows' budget skips a grant.
    GuetteurDeGlissement {
        objectName: "guetteurDeGlissement"
        budget: ctl.etat ? ctl.etat.budget : null
    }

    Connections {
        target: page.OngletMonte
        function onOngletCache() { ctl.ongletCache() }
        function onOngletReapparu() { ctl.ongletReapparu() }
    }

    // A new mode, category or genre starts again at the top; a new sort keeps the place.
    Connections {
        target: ctl
        function onCleDefilementChanged() { grille.positionViewAtBeginning() }
    }

    function ouvrir(route) {
        OuvertureDesFiches.ouvrirParRoute(page, route)
    }
    // The hero slides with their actions: open the record, the list button with a profile.
    readonly property var oeuvresDuHeros: {
        const liste = []
        const heros = ctl.heros
        for (let i = 0; i < heros.length; ++i) {
            const h = heros[i]
            // What the banner reads: the texts to show (empty ones are not
            // shown) and, for a work under way, its progress.
            const o = { cle: h.cle, titre: h.titre, etiquette: h.etiquette, puces: h.puces, badge: h.badge,
                        fond: h.fond, fondNet: h.fondNet, genres: h.genres, logo: h.logo, synopsis: h.synopsis }
            if (h.avecReprise)
                o.reprise = { progression: h.progression, resteMin: h.resteMin >= 0 ? h.resteMin : undefined }
            const n = i
            const route = h.route
            o.onOuvrir = function() { page.ouvrir(route) }
            if (h.avecListe)
                o.maListe = { dans: h.dans, basculer: function(dans) { return ctl.basculerHeros(n, dans) } }
            liste.push(o)
        }
        return liste
    }
    // ---- The browse sheet: every way of filling the grid besides the chips.
    property var donneesParcourir: ({ genres: [], categories: [], titreRayons: "" })
    property var modeAParcourir: ({})
    function ouvrirParcourir() {
        feuilleParcourir(ctl.parcourir())
    }
    function feuilleParcourir(donnees) {
        page.donneesParcourir = donnees
        page.modeAParcourir = { mode: ctl.mode, genre: ctl.genreChoisi, catId: ctl.catId }
        const fenetre = page.Window.window
        const hauteur = 0.72 * (fenetre ? fenetre.height : page.height)
        TorvCouches.ouvrirFeuille(panneauParcourir, page, 720, hauteur, function(choix) {
            // The sheet is closed by now; a dismissal chooses nothing.
            if (!choix)
                return
            if (choix.mode === "genre")
                ctl.choisirGenre(choix.genre)
            else if (choix.mode === "category")
                ctl.choisirCategorie(choix.catId)
            else
                ctl.choisirMode(choix.mode)
        }, true)
    }
    Component {
        id: panneauParcourir
        PanneauParcourir {
            donnees: page.donneesParcourir
            mode: page.modeAParcourir.mode
            genre: page.modeAParcourir.genre
            catId: page.modeAParcourir.catId
            francais: page.fr
            k: page.k
        }
    }

    function precharger(route) {
        OuvertureDesFiches.prechargerParRoute(route)
    }
    function menuDe(carte) {
        const entrees = ctl.menu(carte)
        if (entrees.length === 0)
            return null
        return function() {
            const actions = []
            for (let i = 0; i < entrees.length; ++i) {
                const n = i
                actions.push(actionDeMenu.createObject(page, {
                    icone: entrees[i].icone, libelle: entrees[i].libelle,
                    action: function() { ctl.agir(carte, n) }
                }))
            }
            return actions
        }
    }
    Component { id: actionDeMenu; PosterAction {} }

    function celluleDe(item) {
        for (let i = item; i; i = i.parent)
            if (i.parent === grille.contentItem)
                return i.index !== undefined ? i : null
        return null
    }
    // Up from the first focusable line under the chips bar goes to the chip.
    function hautVersPastille() {
        const chip = page.dernierePastille
        const focus = Window.activeFocusItem
        if (!chip || !focus || !chip.visible || focus === chip)
            return false
        const rc = chip.mapToItem(page, 0, 0, chip.width, chip.height)
        const rf = focus.mapToItem(page, 0, 0, focus.width, focus.height)
        if (rc.width <= 0 || rf.width <= 0 || rf.y < rc.y + rc.height - 1)
            return false
        // Any focusable line lying wholly between the two keeps the ordinary move.
        const lignes = page.lignes()
        if (!lignes)
            return false
        for (let i = 0; i < lignes.count; ++i) {
            const l = lignes.itemAt(i)
            if (!l || !l.visible || l.height <= 0 || l.contains(l.mapFromItem(focus, 1, 1)))
                continue
            const r = l.mapToItem(page, 0, 0, l.width, l.height)
            if (r.y >= rc.y + rc.height - 1 && r.y + r.height <= rf.y + 1)
                return false
        }
        // In the grid only its first line is directly under the chips.
        const cellule = page.celluleDe(focus)
        if (cellule && (lignes.count > 0 || cellule.index >= page.geo.colonnes))
            return false
        chip.forceActiveFocus()
        return true
    }

    property int flecheEnAttente: 0
    // Frames the replayed arrow may still wait for the first row's cards.
    property int imagesDeGrace: 0
    // After the rows were completed: the arrow acts on them as the focus layer would.
    function rejouerFleche() {
        const touche = page.flecheEnAttente
        if (touche === Qt.Key_Down && page.surLaBarre()) {
            if (page.versLePremierContenu()) {
                page.flecheEnAttente = 0
                return
            }
            // The first row is laid out but its cards are not made yet (a
            // slow frame): the arrow waits for them rather than being lost.
            const lignes = page.lignes()
            if (lignes && lignes.count > 0 && page.imagesDeGrace > 0 && page.Window.window) {
                --page.imagesDeGrace
                page.imagesAvantRejeu = 1
                page.Window.window.update()
                return
            }
        }
        page.flecheEnAttente = 0
        if (touche === Qt.Key_Up && page.hautVersPastille())
            return
        const focus = Window.activeFocusItem
        if (focus)
            ctl.deplacerFocus(focus, touche)
    }

    Keys.onPressed: event => {
        const fleche = event.key === Qt.Key_Up || event.key === Qt.Key_Down
            || event.key === Qt.Key_Left || event.key === Qt.Key_Right
        if (!fleche)
            return
        const budget = ctl.etat ? ctl.etat.budget : null
        if (budget && budget.enAttente) {
            // Rows still showing plaques are completed first; the arrow acts one frame later.
            budget.toutAccorder()
            page.flecheEnAttente = event.key
            page.imagesAvantRejeu = 2
            page.imagesDeGrace = 60
            if (page.Window.window)
                page.Window.window.update()
            event.accepted = true
            return
        }
        // Up from the first line lands on the chip, Down from the chips on the
        // first line; every other arrow is the focus layer's.
        if (event.key === Qt.Key_Up && page.hautVersPastille())
            event.accepted = true
        else if (event.key === Qt.Key_Down && page.surLaBarre() && page.versLePremierContenu())
            event.accepted = true
    }
    function lignes() {
        return grille.headerItem ? grille.headerItem.lignes : null
    }
    function barre() {
        return grille.headerItem ? grille.headerItem.barre : null
    }
    function surLaBarre() {
        const b = page.barre()
        return b !== null && b.activeFocus
    }
    function premierFocusable(item) {
        if (!item || !item.visible)
            return null
        if (item.activeFocusOnTab !== undefined && item.rayon !== undefined && item.enabled)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const f = page.premierFocusable(item.children[i])
            if (f)
                return f
        }
        return null
    }
    function versLePremierContenu() {
        const lignes = page.lignes()
        const cellule = grille.itemAtIndex(0)
        const cible = lignes && lignes.count > 0 ? page.premierFocusable(lignes.itemAt(0))
                                       : (cellule ? cellule.carte : null)
        if (!cible)
            return false
        cible.forceActiveFocus()
        return true
    }
    // The arrow is replayed once the completed rows are laid out: after the
    // frame in flight, at the end of the next one.
    property int imagesAvantRejeu: 0
    Connections {
        target: page.Window.window
        enabled: page.imagesAvantRejeu > 0
        function onFrameSwapped() {
            if (--page.imagesAvantRejeu > 0) {
                page.Window.window.update()
                return
            }
            if (page.flecheEnAttente !== 0)
                page.rejouerFleche()
        }
    }

    GridView {
        id: grille
        objectName: "grilleDuParcours"
        anchors.fill: parent
        focus: true
        model: ctl.items
        leftMargin: page.m
        rightMargin: page.m - 14
        bottomMargin: 48
        cellWidth: page.geo.largeurCellule + 14
        cellHeight: page.geo.hauteurCellule + 18
        cacheBuffer: Math.max(0, height * 0.75)
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: false
        visible: true

        // A view at its top stays there while the rows above the grid come in
        // (the header grows upwards, which would otherwise scroll it down).
        property bool enHaut: true
        onOriginYChanged: if (enHaut) contentY = originY

        onContentYChanged: {
            enHaut = contentY - originY <= 1
            const etendue = contentHeight + headerItem.height - height
            if (etendue > 0 && contentY - originY >= 0.8 * etendue)
                ctl.pageSuivanteSiBesoin(etendue)
        }

        delegate: Item {
            id: cellule
            required property var modelData
            required property int index
            readonly property alias carte: carte
            width: page.geo.largeurCellule
            height: page.geo.hauteurCellule
            // The view hands the focus to a new current cell when it reads a new
            // grid; while the chips held it, it goes back to the chip.
            onActiveFocusChanged: if (activeFocus && !page.focusDansLaGrille && page.dernierePastille
                                      && page.dernierePastille.visible)
                page.dernierePastille.forceActiveFocus()
            CarteDeGrille {
                id: carte
                objectName: "carteDeGrille:" + cellule.index
                carte: cellule.modelData
                // A grid read while a chip has the focus must not pull it into the new cells.
                focus: cellule.GridView.isCurrentItem && page.focusDansLaGrille
                width: parent.width
                largeur: page.geo.plafond
                avecBlocTitre: ctl.titresAffiches
                noteMontree: ctl.mode === "top100"
                francais: page.fr
                menu: page.menuDe(cellule.modelData)
                onTouchee: page.ouvrir(cellule.modelData.route)
                onApproche: page.precharger(cellule.modelData.route)
                onActiveFocusChanged: if (activeFocus) {
                    grille.currentIndex = cellule.index
                    page.focusDansLaGrille = true
                }
            }
        }

        // The header's origin is the grid's left margin: its column goes back to the page's edge.
        header: Item {
            readonly property alias lignes: lignes
            readonly property alias barre: barre
            width: page.width - 2 * page.m
            height: tete.height
        Column {
            id: tete
            x: -page.m
            width: page.width

            // The hero banner when there are heroes, else the top inset alone.
            // The loader takes the banner's own height (a height set on it would size the banner).
            Item {
                width: page.width
                height: chargeurDuHeros.active && chargeurDuHeros.item ? chargeurDuHeros.height : page.haut
                Loader {
                    id: chargeurDuHeros
                    objectName: "emplacementDuHeros"
                    width: page.width
                    active: ctl.heros.length > 0
                    sourceComponent: TorvHeros {
                        width: page.width
                        items: page.oeuvresDuHeros
                        cadence: ctl.cadenceBandeau
                        hauteurVisible: page.height
                        haut: page.haut
                    }
                }
            }

            // The chips bar.
            ChipsBar {
                id: barre
                width: page.width
                ctl: page.controleur
                k: page.k
                m: page.m
                fr: page.fr
                largeurFenetre: page.Window.width > 0 ? page.Window.width : page.width
                onPastilleFocalisee: (noeud) => {
                    page.dernierePastille = noeud
                    page.focusDansLaGrille = false
                }
                onOuvrirParcourir: page.ouvrirParcourir()
            }
            Item { width: 1; height: 8 }

            // Nothing to show.
            EmptyState {
                objectName: "etatVide"
                visible: ctl.vide
                width: page.width
                height: visible ? Math.max(320, page.height - page.haut - 60) : 0
                icone: "video_library"
                titre: L10n.messages.browseNothingHere
                texte: L10n.messages.browseTryAnotherCategoryOrAnother
                bouton: Component {
                    TorvFocusable {
                        objectName: "boutonRechercher"
                        width: rangee.implicitWidth + 40
                        height: 44
                        onActive: TorvRouteur.go("/search")
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: TorvPalette.accent
                            Row {
                                id: rangee
                                anchors.centerIn: parent
                                spacing: 8
                                IconeRonde { nom: "search"; taille: 18; couleur: "#0B0A0F"; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    textFormat: Text.PlainText
                                    text: L10n.messages.detailSearch
                                    font.family: "Outfit"
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    color: "#0B0A0F"
                                }
                            }
                        }
                        TapHandler { onTapped: TorvRouteur.go("/search") }
                    }
                }
            }

            // The rows of the news mode, one line each.
            Repeater {
                id: lignes
                model: (!ctl.vide && page.news) ? page.modeleDesLignes : []
                delegate: Column {
                    id: ligne
                    required property ligneDuParcours modelData
                    required property int index
                    width: page.width
                    objectName: "ligne:" + modelData.cle
                    RangeeAuBudget {
                        width: page.width
                        budget: ctl.etat ? ctl.etat.budget : null
                        titre: ligne.modelData.titre
                        hauteur: ligne.modelData.genre === "reprise" ? 248.75 : page.hauteurRail
                        total: ligne.modelData.nombre
                        premierEcran: ReglesDuParcours.premierEcran(ligne.modelData.nombre, page.width, ligne.modelData.pas)
                        plaques: Component {
                            QueueDePlaques {
                                largeurTuile: ligne.modelData.genre === "reprise" ? 300 : page.largeurAffiche
                                hauteurTuile: ligne.modelData.genre === "reprise" ? 168.75 : 1.5 * page.largeurAffiche
                                decalageHaut: ligne.modelData.genre === "reprise" ? 13 : ReglesDuParcours.decalagePlaques(page.k)
                                avance: ligne.modelData.genre === "top" ? 58 : 0
                            }
                        }
                        carte: ligne.modelData.genre === "reprise" ? carteDeReprise
                             : ligne.modelData.genre === "top" ? carteDuTop : carteDeRail
                        readonly property int numeroDeRail: ligne.modelData.rail

                        Component {
                            id: carteDeReprise
                            Item {
                                required property int index
                                width: 300
                                height: 248.75
                                CarteDeReprise {
                                    anchors.verticalCenter: parent.verticalCenter
                                    reprise: ligne.modelData.reprises[parent.index]
                                    television: ctl.television
                                    onOuvrir: page.ouvrir(reprise.route)
                                    onPrecharger: page.precharger(reprise.route)
                                    onRetirer: ctl.retirerReprise(parent.index)
                                }
                            }
                        }
                        Component {
                            id: carteDuTop
                            Item {
                                required property int index
                                readonly property var carte: ligne.modelData.cartes[index]
                                width: rang.width
                                height: page.hauteurRail
                                RankedPosterCard {
                                    id: rang
                                    anchors.verticalCenter: parent.verticalCenter
                                    rang: parent.index + 1
                                    longueur: ligne.modelData.nombre
                                    largeur: page.largeurAffiche
                                    titre: parent.carte.titre
                                    adresseAffiche: parent.carte.affiche
                                    sousTitre: parent.carte.annee > 0 ? String(parent.carte.annee) : ""
                                    vu: parent.carte.vu
                                    onTouchee: page.ouvrir(parent.carte.route)
                                    onApproche: page.precharger(parent.carte.route)
                                }
                            }
                        }
                        Component {
                            id: carteDeRail
                            Item {
                                required property int index
                                readonly property var carte: ligne.modelData.cartes[index]
                                width: affiche.width
                                height: page.hauteurRail
                                CarteDeGrille {
                                    id: affiche
                                    anchors.verticalCenter: parent.verticalCenter
                                    carte: parent.carte
                                    largeur: page.largeurAffiche
                                    francais: page.fr
                                    retirer: ligne.modelData.retirable ? (() => ctl.retirerDeLaListe(ligne.modelData.rail, parent.index)) : null
                                    menu: page.menuDe(parent.carte)
                                    onTouchee: page.ouvrir(parent.carte.route)
                                    onApproche: page.precharger(parent.carte.route)
                                }
                            }
                        }
                    }
                    Item { width: 1; height: 36 }
                }
            }

            // A first read: a skeleton rail and no grid title.
            RailSquelette {
                objectName: "railSquelette"
                visible: !ctl.vide && ((ctl.chargement && !ctl.itemsConnus)
                                       || (page.news && ctl.pending && ctl.resumes.length === 0
                                           && ctl.topItems.length === 0 && ctl.rails.length === 0))
                width: page.width
                marge: page.m
                hauteurRail: page.hauteurRail
                largeurAffiche: page.largeurAffiche
            }

            TorvSectionTitle {
                objectName: "titreDeGrille"
                visible: !ctl.vide && !(ctl.chargement && !ctl.itemsConnus)
                x: page.m
                width: page.width - 2 * page.m
                titre: ctl.titreGrille
                kicker: ReglesDuParcours.ligneDeCompte(ctl.items.length, ctl.importEnCours, page.fr)
            }
            Item { width: 1; height: 14 }
        }
        }
    }

    // The rows: resume, top 10, then one per rail ("mylist" first); kept as
    // they are while neither the page's snapshot nor the measures change.
    readonly property var modeleDesLignes: ctl.revisionDonnees >= 0
        ? ctl.rangees(page.news, page.width, page.m, page.k) : []
}
