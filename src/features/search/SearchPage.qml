import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Window
import Quelso

// "/search": films, series, channels and people found as the viewer types,
// with the recent queries while the field is idle.
FocusScope {
    id: recherche
    objectName: "SearchPage"

    property string ecran
    property var etatDeRoute
    property var arguments: ({})
    property bool dansLeShell: true
    property var q: null

    readonly property real k: TorvSalon.facteur
    readonly property bool fr: L10n.francais
    readonly property real largeurFenetre: Window.width > 0 ? Window.width : width
    readonly property bool etroit: largeurFenetre < 560
    readonly property real marge: Theme.page(largeurFenetre)
    readonly property real hauteurBarre: (etroit ? 56 : 68) * k
    property bool champFocalise: champ.activeFocus

    SearchPageState {
        id: etat
        q: recherche.q === null || recherche.q === undefined ? "" : String(recherche.q)
        onTexteImpose: (texte) => {
            champ.text = texte
            champ.cursorPosition = texte.length
        }
        // Every change the page redraws for counts as a build for the slow-frame reports.
        onTexteChange: etat.construit()
        onSearchingChanged: etat.construit()
        onHistoryChanged: etat.construit()
        onResultsChanged: etat.construit()
        onPeopleChanged: etat.construit()
    }

    Component.onCompleted: {
        etat.construit()
        etat.demarrer()
        champ.forceActiveFocus()
    }
    // The search action of the bar or the rail: the field takes the keys, also
    // when the page shows again with its last query (a film opened from it).
    Connections {
        target: TorvNav
        function onChampDeRechercheDemande() {
            // The last query stays, selected: typing replaces it.
            Qt.callLater(function() {
                if (!recherche.visible)
                    return
                champ.forceActiveFocus()
                champ.selectAll()
            })
        }
    }

    // ---- Keys of the field

    Timer {
        id: filet
        interval: 34
        onTriggered: {
            if (ClavierDeRecherche.focusPerdu(recherche))
                champ.forceActiveFocus()
        }
    }
    function tendreLeFilet() { filet.restart() }

    function directionDe(cle) {
        switch (cle) {
        case Qt.Key_Up: return 0
        case Qt.Key_Down: return 1
        case Qt.Key_Left: return 2
        case Qt.Key_Right: return 3
        }
        return -1
    }

    function handleKey(event) {
        if (event.key === Qt.Key_Escape) {
            // An empty field lets Escape through: it is Back, the one way a
            // remote has to leave the page.
            if (champ.text.length === 0)
                return
            champ.text = ""
            etat.effacerLaSaisie()
            champ.forceActiveFocus()
            event.accepted = true
            return
        }
        const d = directionDe(event.key)
        if (d < 0 || event.isAutoRepeat)
            return
        if (d === 1 && etat.forme === "inactif" && etat.history.length > 0 && premierChip.item
                && ClavierDeRecherche.prenableAlEcran(premierChip.item)) {
            ClavierDeRecherche.focaliser(premierChip.item)
            event.accepted = true
            return
        }
        if (d === 1 && etat.forme === "resultats") {
            const carte = ClavierDeRecherche.premiereCarte(champ)
            if (carte) {
                ClavierDeRecherche.focaliserCarte(champ, carte)
                event.accepted = true
                return
            }
        }
        if (ClavierDeRecherche.voisinReel(champ, d) && ClavierDeRecherche.deplacer(champ, d)) {
            event.accepted = true
            return
        }
        if (d === 2 && (champ.selectionStart !== champ.selectionEnd || champ.cursorPosition > 0))
            return
        if (ClavierDeRecherche.entrerDansLeMenu(champ, d)) {
            event.accepted = true
            return
        }
        champ.focus = false
        tendreLeFilet()
    }

    function ouvrir(action) {
        if (champ.activeFocus)
            champ.focus = false
        action()
    }

    // ---- Layout

    Rectangle { anchors.fill: parent; color: "#0B0A0F" }

    Item {
        id: zoneBarre
        x: recherche.marge
        y: recherche.TorvChromeSysteme.hautDePage + 24 * recherche.k
        width: recherche.width - 2 * recherche.marge
        height: recherche.hauteurBarre + 18 * recherche.k

        Rectangle {
            id: barre
            objectName: "barreDeRecherche"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 760 * recherche.k)
            height: recherche.hauteurBarre
            radius: height / 2
            color: "#1C1A24"
            border.width: recherche.champFocalise ? 1.5 : 1
            border.color: recherche.champFocalise ? "#8CF4F2F8" : "#2A2733"
            Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on border.width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

            Row {
                anchors.fill: parent
                anchors.leftMargin: (recherche.etroit ? 18 : 26) * recherche.k
                anchors.rightMargin: 8 * recherche.k
                spacing: 0

                IconeRonde {
                    anchors.verticalCenter: parent.verticalCenter
                    nom: "search"
                    taille: 22 * recherche.k
                    couleur: "#A9A3B8"
                }
                Item { width: 14 * recherche.k; height: 1 }
                C.TextField {
                    id: champ
                    objectName: "champDeRecherche"
                    Parcours.noeud: true
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 22 * recherche.k - 14 * recherche.k - statut.width - 12 * recherche.k - effacer.width
                    padding: 0
                    background: null
                    color: "#F4F2F8"
                    // The last query, selected when the search action brings it back, in the theme's colours.
                    selectionColor: "#669B7BFF"
                    selectedTextColor: "#F4F2F8"
                    placeholderText: L10n.messages.searchMoviesShowsChannels
                    placeholderTextColor: "#8C8699"
                    font.family: TorvSalon.texte.titleLarge.police.family
                    font.pixelSize: 20 * recherche.k
                    font.weight: Font.Normal
                    onTextEdited: etat.onChanged(text)
                    Keys.onPressed: (event) => recherche.handleKey(event)
                }
                Item { width: 12 * recherche.k; height: 1 }
                Text {
                    id: statut
                    objectName: etat.searching ? "" : "recherche-compte"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: etat.searching ? L10n.messages.searchSearching
                                         : etat.forme === "inactif" ? "" : etat.libelleDuCompte(recherche.fr)
                    font: TorvSalon.texte.bodySmall.police
                    color: "#A9A3B8"
                }
                Item {
                    id: effacer
                    anchors.verticalCenter: parent.verticalCenter
                    width: champ.text.length === 0 ? 10 * recherche.k : 44 * recherche.k
                    height: width
                    IconeRonde {
                        anchors.centerIn: parent
                        visible: champ.text.length > 0
                        nom: "close"
                        taille: 18 * recherche.k
                        couleur: "#A9A3B8"
                    }
                    MouseArea {
                        id: zoneEffacer
                        anchors.fill: parent
                        enabled: champ.text.length > 0
                        cursorShape: Qt.PointingHandCursor
                        Infobulle {
                            visible: zoneEffacer.containsMouse
                            text: L10n.messages.searchClear
                        }
                        hoverEnabled: true
                        onClicked: {
                            champ.text = ""
                            etat.effacerLaSaisie()
                            champ.forceActiveFocus()
                        }
                    }
                }
            }
        }
    }

    Item {
        id: corps
        anchors.top: zoneBarre.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Loader {
            anchors.fill: parent
            active: etat.forme !== "resultats"
            sourceComponent: etat.forme === "inactif" ? (etat.history.length > 0 ? idleHistorique : idleVide)
                                                      : aucunResultat
        }

        // The rails live as long as the page: an answer changes what their
        // cards read and how many cards there are, never the rails or the
        // cards that stay.
        Flickable {
            id: defile
            objectName: "railsDeRecherche"
            anchors.fill: parent
            visible: etat.forme === "resultats"
            contentHeight: colonneRails.implicitHeight + 40
            clip: true
            onVisibleChanged: if (visible) contentY = 0
            Column {
                id: colonneRails
                width: defile.width
                RailDeRecherche {
                    id: railPersonnes
                    genre: "people"
                    espace: 36
                    titre: L10n.messages.searchPeople
                    hauteur: 168
                    delegue: Component {
                        PersonCard {
                            required property int index
                            personne: railPersonnes.elements[index] || ({})
                        }
                    }
                }
                RailDeRecherche {
                    id: railChaines
                    genre: "channels"
                    titre: recherche.titreAvecCompte(L10n.messages.commonChannels, etat.channels.length)
                    hauteur: 72
                    delegue: Component {
                        ChannelCard {
                            required property int index
                            numero: index
                            chaine: railChaines.elements[index] || ({})
                        }
                    }
                }
                RailDeRecherche {
                    id: railFilms
                    genre: "movies"
                    titre: recherche.titreAvecCompte(L10n.messages.shellMovies, etat.movies.length)
                    hauteur: 293 * recherche.k
                    delegue: Component {
                        PosterCard {
                            required property int index
                            readonly property var film: railFilms.elements[index] || ({})
                            titre: film.titre || ""
                            adresseAffiche: film.image || ""
                            largeur: 150 * recherche.k
                            avecBlocTitre: true
                            onApproche: etat.prechargerFilm(index)
                            onTouchee: recherche.ouvrir(function() { etat.ouvrirFilm(index) })
                        }
                    }
                }
                RailDeRecherche {
                    id: railSeries
                    genre: "series"
                    espace: 0
                    titre: recherche.titreAvecCompte(L10n.messages.shellSeries, etat.series.length)
                    hauteur: 293 * recherche.k
                    delegue: Component {
                        PosterCard {
                            required property int index
                            readonly property var serie: railSeries.elements[index] || ({})
                            titre: serie.titre || ""
                            adresseAffiche: serie.image || ""
                            largeur: 150 * recherche.k
                            avecBlocTitre: true
                            onApproche: etat.prechargerSerie(index)
                            onTouchee: recherche.ouvrir(function() { etat.ouvrirSerie(index) })
                        }
                    }
                }
            }
        }
    }

    // ---- Empty states

    component VideCompact: Flickable {
        id: compact
        property string titre
        property string message
        contentHeight: colonne.implicitHeight + 24 * recherche.k
        clip: true
        Column {
            id: colonne
            x: 24
            y: Math.max(12 * recherche.k, (compact.height - implicitHeight) / 2)
            width: compact.width - 48
            spacing: 8 * recherche.k
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: compact.titre
                font.family: TorvSalon.texte.titleLarge.police.family
                font.pixelSize: 20 * recherche.k
                font.weight: Font.Medium
                color: "#F4F2F8"
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 420 * recherche.k)
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: compact.message
                wrapMode: Text.Wrap
                font: TorvSalon.texte.bodyMedium.police
                color: "#A9A3B8"
            }
        }
    }

    component EtatVide: Item {
        id: vide
        property string icone
        property string titre
        property string message
        readonly property bool compacte: height < 194 * recherche.k + 48
        VideCompact {
            anchors.fill: parent
            visible: vide.compacte
            titre: vide.titre
            message: vide.message
        }
        EmptyState {
            anchors.fill: parent
            visible: !vide.compacte
            icone: vide.icone
            titre: vide.titre
            texte: vide.message
        }
    }

    Component {
        id: idleVide
        EtatVide {
            icone: "search"
            titre: L10n.messages.searchTypeToSearch
            message: L10n.messages.searchSearchCoversMoviesSeriesAnd
        }
    }

    Component {
        id: aucunResultat
        EtatVide {
            icone: "search_off"
            titre: L10n.messages.searchNoResults
            message: L10n.messages.searchNothingMatches(etat.query)
        }
    }

    // ---- Idle body with the history

    QtObject { id: premierChip; property Item item: null }

    component HistoryChip: TorvFocusable {
        id: chip
        property string texte
        property bool lit: false
        rayon: height / 2
        onActive: recherche.ouvrir(function() { etat.applyHistory(chip.texte) })
        onFocusChange: (f) => lit = f
        Rectangle {
            implicitWidth: libelle.implicitWidth + 28
            implicitHeight: 36
            radius: 18
            color: chip.lit ? "#26232F" : "#1C1A24"
            border.width: 1
            border.color: "#2A2733"
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
            Text {
                id: libelle
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: chip.texte
                font.family: TorvSalon.texte.bodySmall.police.family
                font.pixelSize: 13
                color: chip.lit ? "#F4F2F8" : "#A9A3B8"
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onEntered: chip.lit = true
                onExited: chip.lit = chip.focalise
                onClicked: recherche.ouvrir(function() { etat.applyHistory(chip.texte) })
            }
        }
    }

    Component {
        id: idleHistorique
        Flickable {
            contentHeight: colonneIdle.implicitHeight + 24
            clip: true
            Column {
                id: colonneIdle
                x: recherche.marge
                width: recherche.width - 2 * recherche.marge
                // A centred wrap: items in order, 8 apart, each line centred
                // in the width, lines 8 apart.
                Item {
                    id: flot
                    objectName: "historiqueCentre"
                    width: parent.width
                    readonly property real espace: 8
                    function disposer() {
                        let lignes = [[]]
                        let largeurs = [0]
                        for (let i = 0; i < children.length; ++i) {
                            const c = children[i]
                            if (!c.visible || c.width <= 0)
                                continue
                            const n = lignes.length - 1
                            const avec = largeurs[n] + (lignes[n].length > 0 ? espace : 0) + c.width
                            if (lignes[n].length > 0 && avec > width) {
                                lignes.push([c])
                                largeurs.push(c.width)
                            } else {
                                lignes[n].push(c)
                                largeurs[n] = avec
                            }
                        }
                        let y = 0
                        for (let l = 0; l < lignes.length; ++l) {
                            let x = Math.max(0, (width - largeurs[l]) / 2)
                            let haut = 0
                            for (const c of lignes[l]) {
                                c.x = x
                                c.y = y
                                x += c.width + espace
                                haut = Math.max(haut, c.height)
                            }
                            y += haut + (l + 1 < lignes.length ? espace : 0)
                        }
                        height = y
                    }
                    function replacer() { Qt.callLater(disposer) }
                    onWidthChanged: replacer()
                    onChildrenChanged: replacer()
                    Component.onCompleted: replacer()
                    Text {
                        onWidthChanged: flot.replacer()
                        height: 36
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        text: L10n.messages.searchRecently
                        font: TorvSalon.texte.bodySmall.police
                        color: "#8C8699"
                    }
                    Repeater {
                        model: etat.history
                        HistoryChip {
                            required property string modelData
                            required property int index
                            onWidthChanged: flot.replacer()
                            objectName: "chip:" + modelData
                            texte: modelData
                            Component.onCompleted: if (index === 0) premierChip.item = this
                        }
                    }
                    Item {
                        width: 36
                        height: 36
                        IconeRonde { anchors.centerIn: parent; nom: "close"; taille: 16; couleur: "#A9A3B8" }
                        MouseArea {
                            id: zoneEffacerHistorique
                            objectName: "effacerHistorique"
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            Infobulle {
                                visible: zoneEffacerHistorique.containsMouse
                                text: L10n.messages.searchClearHistory
                            }
                            onClicked: etat.clearHistory()
                        }
                    }
                }
                Item { width: 1; height: 24 }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: L10n.messages.searchSearchCoversMoviesSeriesAnd
                    font: TorvSalon.texte.bodySmall.police
                    color: "#8C8699"
                }
            }
        }
    }

    // ---- Rails, shown one per frame after the first

    readonly property var constructeurs: {
        const liste = []
        if (etat.people.length > 0) liste.push("people")
        if (etat.channels.length > 0) liste.push("channels")
        if (etat.movies.length > 0) liste.push("movies")
        if (etat.series.length > 0) liste.push("series")
        return liste
    }
    readonly property string metriques: (150 * k).toFixed(1) + "|" + (293 * k).toFixed(1)
    property int railsConstruits: 0
    property int railsReponse: -1
    property string railsMetriques: ""
    property var railsQuery: null
    property bool railsPending: false

    function railsDe() {
        if (etat.answerId !== railsReponse || metriques !== railsMetriques) {
            const p = railsConstruits
            railsReponse = etat.answerId
            railsMetriques = metriques
            let n = 1
            if (railsQuery === etat.query && p > 0)
                n = Math.max(1, Math.min(p, constructeurs.length))
            railsQuery = etat.query
            railsConstruits = Math.min(n, constructeurs.length)
        }
        if (railsConstruits < constructeurs.length && !railsPending)
            railsPending = true
        for (const rail of [railPersonnes, railChaines, railFilms, railSeries])
            rail.suivre()
    }
    Connections {
        target: etat
        function onResultsChanged() { recherche.railsDe() }
        // Portraits arrived: the people rail shows them in place.
        function onPeopleChanged() { railPersonnes.suivre() }
    }
    onMetriquesChanged: railsDe()
    Connections {
        target: recherche.Window.window
        enabled: recherche.railsPending
        function onFrameSwapped() {
            recherche.railsPending = false
            if (recherche.railsReponse === etat.answerId && recherche.railsConstruits < recherche.constructeurs.length) {
                recherche.railsConstruits += 1
                recherche.railsDe()
            }
        }
    }

    function titreAvecCompte(titre, n) {
        return titre + " · " + n
    }

    // One rail of results, `genre` naming its list in the state. It shows once
    // the page has built it for the shown answer (`constructeurs`,
    // `railsConstruits`); its cards follow the list's length in place, so the
    // cards an answer keeps are not built again.
    component RailDeRecherche: Column {
        id: railDeRecherche
        property string genre
        property real espace: 28
        property alias titre: mediaRail.titre
        property alias hauteur: mediaRail.hauteur
        property alias delegue: mediaRail.delegue
        readonly property bool construit: {
            const i = recherche.constructeurs.indexOf(genre)
            return i >= 0 && i < recherche.railsConstruits
        }
        visible: construit
        width: parent ? parent.width : 0

        // The list the cards read: the state's, taken when the rail shows.
        property var elements: []

        // Called by the page once it knows which rails show: a rail hidden
        // for this frame keeps its cards and what they show until it shows,
        // so an answer costs nothing to the rails it does not show yet.
        function suivre() {
            const i = recherche.constructeurs.indexOf(genre)
            if (i < 0 || i >= recherche.railsConstruits)
                return
            const liste = etat[genre]
            // Cards past the new end go before the others change.
            if (cartes.count > liste.length)
                cartes.remove(liste.length, cartes.count - liste.length)
            // A copy: the state's list changes with the next answer.
            elements = Array.from(liste)
            while (cartes.count < liste.length)
                cartes.append({})
        }

        ListModel { id: cartes }

        MediaRail {
            id: mediaRail
            width: railDeRecherche.width
            modele: cartes
            nombre: cartes.count
        }
        Item { width: 1; height: railDeRecherche.espace; visible: railDeRecherche.espace > 0 }
    }

    // ---- Cards

    component PersonCard: TorvFocusable {
        id: carte
        property var personne: ({})
        rayon: 21
        onActive: recherche.ouvrir(function() { etat.ouvrirPersonne(carte.personne.name) })
        Item {
          implicitWidth: 116
          implicitHeight: 162
          Column {
            width: parent.width
            topPadding: 6
            bottomPadding: 6
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 84
                height: 84
                PortraitRond {
                    visible: carte.personne.photoConnue === true
                    nom: carte.personne.name || ""
                    photo: carte.personne.photo || ""
                    diametre: 84
                }
                TorvSkeleton {
                    objectName: "squelettePersonne"
                    anchors.fill: parent
                    visible: carte.personne.photoConnue !== true
                    rayon: 42
                }
            }
            Item { width: 1; height: 8 }
            Text {
                width: 116
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: carte.personne.name || ""
                font.family: TorvSalon.texte.bodySmall.police.family
                font.pointSize: 12.5 * 0.75
                font.weight: Font.DemiBold
                color: "#F4F2F8"
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Text {
                width: 116
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: carte.personne.director ? L10n.messages.detailDirector
                                              : (carte.personne.works || 0) + L10n.messages.searchTitles
                font.family: TorvSalon.texte.bodySmall.police.family
                font.pixelSize: 11
                color: "#8C8699"
            }
          }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: recherche.ouvrir(function() { etat.ouvrirPersonne(carte.personne.name) })
        }
    }

    component ChannelCard: TorvFocusable {
        id: carteChaine
        property var chaine: ({})
        property int numero: 0
        property bool lit: false
        rayon: 21
        onActive: recherche.ouvrir(function() { etat.ouvrirChaine(carteChaine.numero) })
        onFocusChange: (f) => lit = f
        Rectangle {
            implicitWidth: 280
            implicitHeight: 60
            radius: 14
            color: carteChaine.lit ? "#26232F" : "#1C1A24"
            Behavior on color { ColorAnimation { duration: 140 } }
            Row {
                x: 12
                y: 10
                spacing: 14
                TuileDeChaine {
                    logo: carteChaine.chaine.logo || ""
                    nom: carteChaine.chaine.nom || ""
                    cote: 40
                    fraction: 0.72
                }
                Text {
                    id: nomDeChaine
                    objectName: "nomDeChaine"
                    width: 280 - 24 - 40 - 14
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.NoWrap
                    clip: true
                    font: TorvSalon.texte.titleMedium.police
                    color: "#F4F2F8"
                    text: CoupeAuMilieu.couper(carteChaine.chaine.nom || "", font.family, font.pixelSize,
                                               font.weight, width)
                }
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onEntered: carteChaine.lit = true
                onExited: carteChaine.lit = carteChaine.focalise
                onClicked: recherche.ouvrir(function() { etat.ouvrirChaine(carteChaine.numero) })
            }
        }
    }
}
