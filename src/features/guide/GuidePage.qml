import QtQuick
import Quelso

// "/guide": the programme guide of the active source as a grid: a channel
// column and, beside it, the time window (an hour before now to twelve after)
// with its ruler, hour bands, one row of programme blocks per channel and the
// now line. The state (GuidePageState) holds the data and the rules; this
// file lays them out.
FocusScope {
    id: page
    objectName: "GuidePage"
    focus: true

    property var etatDeRoute
    property var arguments: ({})

    readonly property real k: TorvSalon.facteur
    readonly property bool fr: L10n.francais
    readonly property real largeurFenetre: Window.width > 0 ? Window.width : width
    readonly property bool etroit: largeurFenetre < 560
    readonly property real pxPerHour: (etroit ? 190 : 340) * k
    readonly property real m: Theme.page(largeurFenetre)
    readonly property real haut: TorvChromeSysteme.hautDePage
    readonly property real rowH: 72 * k
    readonly property real enTete: 44 * k
    property bool synchro: false
    // The two vertical lists, for moves between the channel column and the rows.
    property ListView vueDesChaines: null
    property ListView vueDesLignes: null
    property Flickable vueHorizontale: null
    // The instant 90 px right of the left edge of the time area: the day the
    // viewer reads, named by the date above the channels and lit among the days.
    readonly property double instantVu: vueHorizontale && etat.pxParHeure > 0
                                        ? etat.debutMs + (vueHorizontale.contentX + 90) / etat.pxParHeure * 3600000
                                        : etat.horloge

    // Right from a channel: the programme on air in its row, else the first one in view.
    function versLesProgrammes(rang) {
        const rangee = vueDesLignes ? vueDesLignes.itemAtIndex(rang) : null
        if (!rangee)
            return false
        const gauche = vueHorizontale ? vueHorizontale.contentX : 0
        let premier = null
        for (let i = 0; i < rangee.children.length; ++i) {
            const b = rangee.children[i]
            if (b.donnee === undefined || !b.visible)
                continue
            if (b.donnee.enCours === true) {
                b.forceActiveFocus()
                return true
            }
            if (b.x + b.width > gauche && (premier === null || b.x < premier.x))
                premier = b
        }
        if (premier === null)
            return false
        premier.forceActiveFocus()
        return true
    }
    // The programme that had the focus last ({ rang, debutMs }). A row redrawn
    // under it hands the focus to the programme's new block in the same turn
    // (`GridRow.rebatir`); rows made anew (the channels reset) take it back as
    // their blocks arrive, the list holding it meanwhile.
    property var blocTenu: null
    readonly property Item focusCourant: Window.activeFocusItem
    onFocusCourantChanged: if (blocTenu !== null && focusCourant !== null && focusCourant === vueDesLignes)
                               Qt.callLater(reprendreLeBloc)
    function reprendreLeBloc() {
        if (blocTenu === null || !vueDesLignes || Window.activeFocusItem !== vueDesLignes)
            return
        const rangee = vueDesLignes.itemAtIndex(blocTenu.rang)
        if (rangee)
            rendreAuProgramme(rangee, identiteDuProgramme(blocTenu.rang, blocTenu.debutMs), blocTenu.debutMs)
    }
    // Gives the focus to the row's block of that identity; when the row no
    // longer draws it (another band), to the nearest programme.
    function rendreAuProgramme(rangee, identite, debutMs) {
        let proche = null
        for (let i = 0; i < rangee.children.length; ++i) {
            const b = rangee.children[i]
            if (b.donnee === undefined || !b.visible)
                continue
            if (b.identite === identite) {
                b.forceActiveFocus()
                return
            }
            if (proche === null || Math.abs(b.donnee.debutMs - debutMs) < Math.abs(proche.donnee.debutMs - debutMs))
                proche = b
        }
        if (proche !== null)
            proche.forceActiveFocus()
    }
    // The row's programme block at a point of the row, or null.
    function blocA(rangee, x, y) {
        const b = rangee.childAt(x, y)
        return b !== null && b.donnee !== undefined && b.visible ? b : null
    }
    // The row's block that shows a programme (by its identity), or null.
    function blocDIdentite(rangee, identite) {
        for (let i = 0; i < rangee.children.length; ++i) {
            const b = rangee.children[i]
            if (b.donnee !== undefined && b.visible && b.identite === identite)
                return b
        }
        return null
    }

    // Left and Right along a row: the programme beside, brought into view;
    // Left from the row's earliest programme goes to its channel.
    function voisinDansLaRangee(rang, bloc, versLaDroite) {
        const rangee = bloc.parent
        let voisin = null
        for (let i = 0; rangee && i < rangee.children.length; ++i) {
            const b = rangee.children[i]
            if (b === bloc || b.donnee === undefined || !b.visible)
                continue
            if (versLaDroite ? b.x > bloc.x && (voisin === null || b.x < voisin.x)
                             : b.x < bloc.x && (voisin === null || b.x > voisin.x))
                voisin = b
        }
        if (voisin === null) {
            // Not drawn yet (rows draw a band around the view): brought into
            // view, the row drawn again at once, then taken.
            const debut = etat.voisinDe(rang, bloc.donnee.debutMs, versLaDroite)
            if (debut > 0 && vueHorizontale && rangee) {
                const x = etat.x(debut)
                vueHorizontale.aller(versLaDroite ? x - vueHorizontale.width / 2 : x - 48 * k)
                rangee.rebatir()
                for (let j = 0; j < rangee.children.length; ++j) {
                    const b = rangee.children[j]
                    if (b.donnee !== undefined && b.visible && b.donnee.debutMs === debut) {
                        montrerBloc(b)
                        b.forceActiveFocus()
                        return true
                    }
                }
                return true
            }
            if (versLaDroite)
                return true
            const cellule = vueDesChaines ? vueDesChaines.itemAtIndex(rang) : null
            if (!cellule)
                return false
            cellule.forceActiveFocus()
            return true
        }
        montrerBloc(voisin)
        voisin.forceActiveFocus()
        return true
    }
    function identiteDuProgramme(rang, debutMs) { return "programme:" + rang + ":" + debutMs }
    // Down from the guide's head enters the grid where the page starts its
    // focus, the first channel in view, rather than on whichever programme
    // happens to lie below the chip (often one still to come).
    function versLaGrille() {
        if (!vueDesChaines)
            return false
        const premier = vueDesChaines.indexAt(1, vueDesChaines.contentY + 1)
        const cellule = vueDesChaines.itemAtIndex(premier >= 0 ? premier : 0)
        if (!cellule)
            return false
        cellule.forceActiveFocus()
        return true
    }
    // Scrolls the time area so that the block's start (or as much as fits) is in view.
    function montrerBloc(b) {
        if (!vueHorizontale)
            return
        const gauche = vueHorizontale.contentX
        const largeur = vueHorizontale.width
        if (b.x < gauche + 8)
            vueHorizontale.aller(b.x - 48 * k)
        else if (b.x + Math.min(b.width, largeur / 2) > gauche + largeur)
            vueHorizontale.aller(b.x + Math.min(b.width, largeur / 2) - largeur + 48 * k)
    }

    onPxPerHourChanged: etat.poserPxParHeure(pxPerHour, k)
    Component.onCompleted: etat.poserPxParHeure(pxPerHour, k)

    function texteDuCompte(n) {
        return L10n.messages.liveChannelCount(n, ReglesDesTetes.nombre(n))
    }

    GuidePageState {
        id: etat
        page: page
        ongletVisible: page.OngletMonte.ongletVisible
        file.fenetre: page.Window.window
    }
    OngletMonte.onOngletReapparu: etat.ongletReapparu()

    // ---- States without a grid
    Loader {
        anchors.fill: parent
        active: ["erreur", "preparation", "perime"].indexOf(etat.forme) >= 0
        sourceComponent: etatVide
    }
    Component {
        id: etatVide
        EmptyState {
            objectName: "etatDuGuide"
            icone: etat.forme === "erreur" ? (etat.erreurDeLecture ? "error_outline" : "cloud_off")
                 : etat.forme === "preparation" ? "calendar_today"
                 : etat.forme === "perime" ? "event_busy" : "live_tv"
            titre: etat.forme === "erreur"
                   ? (etat.erreurDeLecture ? L10n.messages.guideErrorUnreadableTitle : L10n.messages.guideErrorDownloadTitle)
                   : etat.forme === "preparation" ? L10n.messages.guidePreparingTheTvGuide
                   : etat.forme === "perime" ? L10n.messages.guideTheGuideYouReceivedIs
                   : L10n.messages.guideNoChannels
            texte: etat.forme === "erreur"
                   ? (etat.erreurDeLecture ? L10n.messages.guideErrorUnreadableBody : L10n.messages.guideErrorDownloadBody)
                   : etat.forme === "preparation"
                   ? L10n.messages.guideTheProgramGuideDownloadsIn
                   : etat.forme === "perime"
                   ? L10n.messages.guideProviderGuideStops(etat.finEnClair)
                   : L10n.messages.guideThisCategoryDoesntContainAny
            bouton: etat.forme === "preparation" || etat.forme === "vide" ? boutonChaines : boutonRelance
        }
    }
    Component {
        id: boutonChaines
        BoutonPlein {
            objectName: "voirLesChaines"
            icone: "live_tv"
            libelle: L10n.messages.guideSeeChannels
            onActive: TorvRouteur.go("/live")
        }
    }
    Component {
        id: boutonRelance
        BoutonPlein {
            objectName: "reessayer"
            icone: "refresh"
            enabled: !etat.relanceEnCours
            opacity: enabled ? 1 : 0.6
            libelle: etat.relanceEnCours ? L10n.messages.detailDownloadingEllipsis
                                         : L10n.messages.playerErrorRetry
            onActive: if (enabled) etat.retryEpg()
        }
    }

    // ---- Header and grid
    Column {
        id: cadre
        anchors.fill: parent
        visible: etat.forme === "grille" || etat.forme === "vide"

        Item {
            width: cadre.width
            height: tete.implicitHeight + page.haut + 8 + 14
            TorvPageHead {
                id: tete
                objectName: "teteDuGuide"
                x: page.m
                y: page.haut + 8
                width: parent.width - 2 * page.m
                titre: "Guide"
                fait: page.texteDuCompte(etat.nombreDeChaines)
                controle: commandes
            }
        }
        Loader {
            width: cadre.width
            height: cadre.height - y
            active: etat.forme === "grille" || etat.forme === "vide"
            focus: true
            sourceComponent: etat.forme === "grille" ? grille : etatVide
        }
    }

    Component {
        id: commandes
        Row {
            spacing: 10
            DayChoice { visible: etat.forme === "grille" }
            CategoryPill {}
        }
    }

    // The day choice: one chip per day the guide holds; a press brings that
    // day's start into view (today: now), the chip of the day in view is lit.
    component DayChoice: Row {
        id: choix
        objectName: "choixDuJour"
        spacing: 6
        readonly property var liste: etat.jours(etat.debutMs, etat.finMs, etat.horloge, page.fr)
        readonly property double vu: page.instantVu
        Repeater {
            model: choix.liste
            TorvFocusable {
                id: puce
                required property jourMontre modelData
                required property int index
                readonly property bool courant: choix.vu >= modelData.debutMs
                                                && (index + 1 >= choix.liste.length || choix.vu < choix.liste[index + 1].debutMs)
                property bool lit: false
                objectName: "jour:" + index
                zoom: false
                rayon: 22
                autofocus: false
                peutFocaliser: true
                width: texteDuJour.implicitWidth + 28
                height: 44
                onActive: page.allerAuJour(modelData)
                onFocusChange: function(f) { lit = f }
                Keys.onDownPressed: function(ev) { ev.accepted = page.versLaGrille() }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    border.width: 1
                    border.color: puce.courant ? "#F4F2F8" : "#33FFFFFF"
                    color: puce.courant ? "#F4F2F8" : puce.lit ? "#14131A" : "transparent"
                    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
                    Text {
                        id: texteDuJour
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: puce.modelData.texte
                        font.family: "Outfit"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: puce.courant ? "#0B0A0F" : puce.lit ? "#F4F2F8" : "#D9D5E3"
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onEntered: puce.lit = true
                        onExited: puce.lit = puce.activeFocus
                        onClicked: page.allerAuJour(puce.modelData)
                    }
                }
            }
        }
    }
    function allerAuJour(jour) {
        if (!vueHorizontale)
            return
        vueHorizontale.aller(jour.aujourdhui ? etat.decalageDOuverture() : etat.x(jour.debutMs))
    }

    // The category selector: a pill opening a menu of the categories. Keys
    // and remotes reach it along the guide's head, as they reach the days; OK
    // opens the menu.
    component CategoryPill: TorvFocusable {
        id: pill
        objectName: "piluleCategorie"
        property bool lit: false
        property bool survole: false
        zoom: false
        rayon: 22
        autofocus: false
        peutFocaliser: menu.actif
        implicitWidth: rangee.width + 32 + 2 * 3
        implicitHeight: 44 + 2 * 3
        onActive: menu.ouvrir()
        onFocusChange: function(f) { lit = f || survole }
        Keys.onDownPressed: function(ev) { ev.accepted = page.versLaGrille() }
        TorvMenuBouton {
            id: menu
            anchors.fill: parent
            actif: etat.entreesDeCategories.length > 0
            infobulle: L10n.messages.guideChangeCategory
            rayonMenu: 12
            entrees: function() { return etat.entreesDeCategories }
            onChoisi: function(valeur) {
                if (valeur !== undefined && valeur !== null)
                    etat.choisirCategorie(valeur)
            }
            Rectangle {
                width: menu.width
                height: menu.height
                radius: height / 2
                border.width: 1
                border.color: "#33FFFFFF"
                color: pill.lit ? "#14131A" : "transparent"
                Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
                Row {
                    id: rangee
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        objectName: "libellePilule"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, 260)
                        textFormat: Text.PlainText
                        text: etat.libelleCategorie
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Outfit"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: pill.lit ? "#F4F2F8" : "#D9D5E3"
                    }
                    IconeRonde {
                        anchors.verticalCenter: parent.verticalCenter
                        nom: "expand_more"
                        taille: 18
                        couleur: pill.lit ? "#F4F2F8" : "#D9D5E3"
                    }
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                    onHoveredChanged: {
                        pill.survole = hovered
                        pill.lit = hovered || pill.focalise
                    }
                }
            }
        }
    }

    // ---- The grid
    Component {
        id: grille
        Item {
            id: zone
            objectName: "grilleDuGuide"
            readonly property real colW: (page.etroit ? 76 : 210) * page.k
            readonly property real gauche: (page.etroit ? 8 : 24) * page.k

            Row {
                x: zone.gauche
                width: zone.width - zone.gauche
                height: zone.height

                // Channel column: follows the rows; wheel and drags over it move them.
                Item {
                    id: colonne
                    width: zone.colW
                    height: parent.height
                    Text {
                        objectName: "dateDuGuide"
                        x: 8 * page.k
                        y: page.enTete - 9 * page.k - height
                        textFormat: Text.PlainText
                        // The language is read, so that the date follows it.
                        text: L10n.langue.length > 0 ? etat.dateDe(page.instantVu) : ""
                        font.family: "Outfit"
                        font.pixelSize: 13 * page.k
                        color: "#D9D5E3"
                    }
                    ListView {
                        id: vChannels
                        objectName: "colonneDesChaines"
                        y: page.enTete
                        width: parent.width
                        height: parent.height - y
                        clip: true
                        interactive: false
                        focus: true
                        keyNavigationEnabled: false
                        Component.onCompleted: page.vueDesChaines = vChannels
                        model: etat.chaines
                        topMargin: 2
                        bottomMargin: 20
                        cacheBuffer: 0
                        onContentYChanged: {
                            if (page.synchro || contentY === vGrid.contentY)
                                return
                            page.synchro = true
                            vGrid.contentY = Math.max(vGrid.originY - vGrid.topMargin,
                                                      Math.min(contentY, vGrid.originY + vGrid.contentHeight
                                                               + vGrid.bottomMargin - vGrid.height))
                            page.synchro = false
                        }
                        delegate: ChannelCell {
                            width: vChannels.width
                            height: page.rowH
                        }
                    }
                    function deplacer(dy) {
                        const min = vGrid.originY - vGrid.topMargin
                        const max = Math.max(min, vGrid.originY + vGrid.contentHeight + vGrid.bottomMargin - vGrid.height)
                        vGrid.contentY = Math.max(min, Math.min(max, vGrid.contentY + dy))
                    }
                    WheelHandler {
                        objectName: "rouleColonne"
                        target: null
                        orientation: Qt.Vertical
                        onWheel: function(ev) { colonne.deplacer(-ev.angleDelta.y) }
                    }
                    DragHandler {
                        target: null
                        xAxis.enabled: false
                        property real dernier: 0
                        onActiveChanged: dernier = 0
                        onTranslationChanged: {
                            colonne.deplacer(-(translation.y - dernier))
                            dernier = translation.y
                        }
                    }
                }

                // Time area.
                Item {
                    id: temps
                    width: parent.width - colonne.width
                    height: parent.height
                    clip: true
                    onWidthChanged: Qt.callLater(function() { if (temps.width > 0) etat.poserLargeurVue(temps.width, hVue.contentX) })

                    Flickable {
                        id: hVue
                        objectName: "vueHorizontale"
                        // Sized by bindings, not anchors: anchors apply only as the view
                        // completes, after the rows' list has made its first rows in a
                        // negative height. Those rows stay out of drawing and of hit tests
                        // until the next frame lays the list out, so a click waiting as the
                        // grid appears fell on the list itself.
                        width: parent.width
                        height: parent.height
                        contentWidth: etat.largeurTotale
                        contentHeight: height
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        // Drags pan through the rows' own handling (the mouse) and the handler below (touch, trackpad, stylus).
                        interactive: false
                        onContentXChanged: etat.majTranche(contentX)
                        Component.onCompleted: {
                            page.vueHorizontale = hVue
                            placer()
                        }
                        // Starts with now 90 px from the left edge, once laid out.
                        property bool place: false
                        function placer() {
                            if (place || !(width > 0) || !(contentWidth > width))
                                return
                            place = true
                            aller(etat.decalageDOuverture())
                        }
                        onWidthChanged: placer()
                        onContentWidthChanged: placer()
                        function aller(x) {
                            contentX = Math.max(0, Math.min(x, Math.max(0, contentWidth - width)))
                        }
                        Connections {
                            target: etat
                            function onRecentrer(decalage) { Qt.callLater(function() { hVue.aller(decalage) }) }
                            // Placed already: the same instants stay in view.
                            function onFenetreElargie(ajout) { if (hVue.place) hVue.contentX += ajout }
                        }

                        Item {
                            width: etat.largeurTotale
                            height: hVue.height

                            HourGrid {
                                y: page.enTete
                                width: parent.width
                                height: parent.height - y
                            }
                            TimeRuler {
                                width: parent.width
                                height: page.enTete
                            }
                            ListView {
                                id: vGrid
                                objectName: "lignesDuGuide"
                                y: page.enTete
                                width: parent.width
                                height: parent.height - y
                                clip: true
                                model: etat.chaines
                                topMargin: 2
                                bottomMargin: 20
                                boundsBehavior: Flickable.StopAtBounds
                                flickableDirection: Flickable.VerticalFlick
                                keyNavigationEnabled: false
                                Component.onCompleted: page.vueDesLignes = vGrid
                                onContentYChanged: {
                                    if (page.synchro || contentY === vChannels.contentY)
                                        return
                                    page.synchro = true
                                    vChannels.contentY = contentY
                                    page.synchro = false
                                }
                                delegate: GridRow {
                                    width: vGrid.width
                                    height: page.rowH
                                }
                            }
                            NowLine {
                                x: {
                                    etat.pxParHeure
                                    etat.debutMs
                                    return etat.x(etat.horloge) - width / 2
                                }
                                height: parent.height
                                gaucheDeLaVue: hVue.contentX
                                largeurDeLaVue: hVue.width
                            }
                        }
                    }
                    DragHandler {
                        objectName: "panHorizontal"
                        target: null
                        yAxis.enabled: false
                        acceptedDevices: PointerDevice.TouchScreen | PointerDevice.TouchPad | PointerDevice.Stylus
                        property real depart: 0
                        onActiveChanged: if (active) depart = hVue.contentX
                        onTranslationChanged: if (active) hVue.aller(depart - translation.x)
                    }
                    WheelHandler {
                        target: null
                        orientation: Qt.Horizontal
                        onWheel: function(ev) { hVue.aller(hVue.contentX - (ev.angleDelta.x !== 0 ? ev.angleDelta.x : 0)) }
                    }
                    // A mouse without a side wheel: Shift and the wheel go through the hours.
                    WheelHandler {
                        objectName: "rouleHeures"
                        target: null
                        orientation: Qt.Vertical
                        acceptedModifiers: Qt.ShiftModifier
                        onWheel: function(ev) { hVue.aller(hVue.contentX - ev.angleDelta.y) }
                    }
                    // The scroll bar; a mouse drags it along the whole window.
                    Item {
                        objectName: "barreHorizontale"
                        visible: hVue.contentWidth > hVue.width
                        anchors.bottom: parent.bottom
                        x: hVue.contentWidth > 0 ? hVue.contentX / hVue.contentWidth * temps.width : 0
                        width: hVue.contentWidth > 0 ? Math.max(24, temps.width * temps.width / hVue.contentWidth) : 0
                        height: 14
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: tirage.active || survol.hovered ? 8 : 3
                            radius: height / 2
                            color: tirage.active || survol.hovered ? "#80FFFFFF" : "#40FFFFFF"
                        }
                        HoverHandler { id: survol; cursorShape: Qt.PointingHandCursor }
                        DragHandler {
                            id: tirage
                            target: null
                            yAxis.enabled: false
                            property real depart: 0
                            onActiveChanged: if (active) depart = hVue.contentX
                            onTranslationChanged: if (active) hVue.aller(depart + translation.x * hVue.contentWidth / temps.width)
                        }
                    }
                }
            }
        }
    }

    // Slot labels every 30 minutes, the day above midnight.
    component TimeRuler: Item {
        Repeater {
            model: etat.creneaux
            Item {
                required property int index
                readonly property double instant: etat.debutMs + index * 1800000
                x: index * etat.pxParHeure / 2
                width: etat.pxParHeure / 2
                height: page.enTete
                Text {
                    objectName: visible ? "jourDuGuide" : ""
                    visible: etat.minuit(parent.instant)
                    x: 7 * page.k
                    y: 5 * page.k
                    textFormat: Text.PlainText
                    text: visible ? etat.jourDe(parent.instant) : ""
                    font.family: "Outfit"
                    font.pixelSize: 11 * page.k
                    font.weight: Font.Medium
                    color: "#F4F2F8"
                }
                TexteTabulaire {
                    y: page.enTete - 6 * page.k - height
                    texte: etat.hhmmDe(parent.instant)
                    taille: 13 * page.k
                    couleur: "#8C8699"
                }
            }
        }
    }

    // Even hours shaded, a thin line at every hour; redone only with the window start or the scale.
    component HourGrid: Item {
        id: heures
        readonly property double debut: etat.debutMs
        readonly property real px: etat.pxParHeure
        readonly property var traits: {
            const r = []
            if (!(px > 0) || !(width > 0))
                return r
            const d = new Date(debut)
            d.setMinutes(0, 0, 0)
            for (let h = d.getTime(); ; h += 3600000) {
                const x = Math.round((h - debut) / 1000) / 3600 * px
                if (x >= width)
                    break
                r.push({ x: x, pair: new Date(h).getHours() % 2 === 0 })
            }
            return r
        }
        Repeater {
            model: heures.traits
            Item {
                id: traitDHeure
                required property var modelData
                Rectangle {
                    visible: traitDHeure.modelData.pair
                    x: Math.max(traitDHeure.modelData.x, 0)
                    width: Math.max(0, Math.min(traitDHeure.modelData.x + heures.px, heures.width) - x)
                    height: heures.height
                    color: Qt.rgba(1, 1, 1, 0.018)
                }
                Rectangle {
                    visible: traitDHeure.modelData.x > 0
                    x: traitDHeure.modelData.x
                    width: 1
                    height: heures.height
                    color: Qt.rgba(1, 1, 1, 0.07)
                }
            }
        }
    }

    component NowLine: Item {
        id: maintenant
        objectName: "ligneMaintenant"
        // The part of the grid in view: the time stays whole inside it.
        property real gaucheDeLaVue: 0
        property real largeurDeLaVue: 0
        readonly property real centre: x + width / 2
        width: 52 * page.k
        enabled: false
        Rectangle {
            id: etiquette
            objectName: "heureMaintenant"
            // Centred on the line; near an edge of the view it keeps inside
            // it rather than being cut, and it goes with the line out of view.
            readonly property real auCentre: (maintenant.width - width) / 2
            x: maintenant.largeurDeLaVue > 0
               ? Math.max(maintenant.gaucheDeLaVue - maintenant.x,
                          Math.min(auCentre, maintenant.gaucheDeLaVue + maintenant.largeurDeLaVue - maintenant.x - width))
               : auCentre
            visible: maintenant.largeurDeLaVue <= 0
                     || (maintenant.centre >= maintenant.gaucheDeLaVue
                         && maintenant.centre <= maintenant.gaucheDeLaVue + maintenant.largeurDeLaVue)
            width: heure.width + 12 * page.k
            height: 22 * page.k
            radius: height / 2
            color: "#9B7BFF"
            TexteTabulaire {
                id: heure
                anchors.centerIn: parent
                texte: etat.hhmmDe(etat.horloge)
                taille: 12 * page.k
                couleur: "#0B0A0F"
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: etiquette.height
            width: TorvSalon.salon ? 2 : 1
            height: parent.height - y
            color: "#9B7BFF"
        }
    }

    // One channel's row: drawn from the live memory, redrawn when its
    // programmes arrive, at its next programme boundary, and (through the
    // page's queue, one row per frame) when the slice moves.
    component GridRow: Item {
        id: rangee
        required property int index
        // The time the row was last drawn for: it moves only at the row's next programme boundary.
        property double maintenant: 0
        property ligneDessinee dessin
        objectName: "rangee:" + index

        // New blocks replace the old ones. The focus held by one of them goes
        // to the programme's new block before anything else runs: left to the
        // list until later, a key pressed meanwhile would act on the list.
        function rebatir() {
            let tenu = null
            for (let i = 0; i < rangee.children.length; ++i) {
                const b = rangee.children[i]
                if (b.donnee !== undefined && b.activeFocus)
                    tenu = b
            }
            const identite = tenu !== null ? tenu.identite : ""
            const debut = tenu !== null ? tenu.donnee.debutMs : 0
            dessin = etat.ligne(index, maintenant)
            if (identite !== "" && page.blocDIdentite(rangee, identite) !== tenu)
                page.rendreAuProgramme(rangee, identite, debut)
        }
        Component.onCompleted: {
            maintenant = etat.horloge
            rebatir()
        }
        Connections {
            target: etat.memoire
            function onVersionDesLignesChanged() {
                if (etat.cleDeLigne(rangee.index) !== rangee.dessin.cle)
                    rangee.rebatir()
            }
        }
        Connections {
            target: etat
            function onHorlogeChange() {
                if (rangee.dessin.prochain > 0 && etat.horloge >= rangee.dessin.prochain) {
                    rangee.maintenant = etat.horloge
                    rangee.rebatir()
                }
            }
            function onTrancheChange() { etat.file.inscrire(rangee) }
            // A new window or scale: the grid is laid out anew.
            function onChange() { rangee.rebatir() }
        }
        Component.onDestruction: etat.file.retirer(rangee)

        // Clicks on the programmes, and the mouse's drags. The row outlives
        // its blocks (redrawn with new ones by the clock, the view and new
        // widths), so a press begun on a block ends here even when that block
        // went away before the release: the click acts when the programme under
        // the release is the one pressed; a long press opens the sheet of the
        // programme pressed. Once the pointer goes past the drag distance the
        // press is a drag: it pans the hours (the rows' list takes the vertical
        // ones), opens no sheet however long it is held, and clicks nothing.
        MouseArea {
            id: clics
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            property string presse: ""
            // Where the press began, in the page (the rows move under the pointer as it pans).
            property point depart
            property real departDesHeures: 0
            property bool glisse: false
            onPressed: function(ev) {
                const b = page.blocA(rangee, ev.x, ev.y)
                presse = b !== null ? b.identite : ""
                depart = clics.mapToItem(page, ev.x, ev.y)
                departDesHeures = page.vueHorizontale ? page.vueHorizontale.contentX : 0
                glisse = false
                // Between the programmes too: a drag from there pans as well.
                ev.accepted = b !== null || ev.button === Qt.LeftButton
            }
            onPositionChanged: function(ev) {
                if (!pressed || !(pressedButtons & Qt.LeftButton))
                    return
                const ici = clics.mapToItem(page, ev.x, ev.y)
                if (!glisse)
                    glisse = Math.abs(ici.x - depart.x) > Qt.styleHints.startDragDistance
                             || Math.abs(ici.y - depart.y) > Qt.styleHints.startDragDistance
                if (glisse && page.vueHorizontale)
                    page.vueHorizontale.aller(departDesHeures - (ici.x - depart.x))
            }
            onClicked: function(ev) {
                if (glisse)
                    return
                const b = page.blocA(rangee, ev.x, ev.y)
                if (b === null || b.identite !== presse)
                    return
                if (ev.button === Qt.RightButton)
                    page.ouvrirFeuille(b.rang, b.donnee.index)
                else
                    b.toucher()
            }
            onPressAndHold: function(ev) {
                // Declined: a drag is no long press.
                if (glisse) {
                    ev.accepted = false
                    return
                }
                const b = page.blocDIdentite(rangee, presse)
                if (b !== null)
                    page.ouvrirFeuille(b.rang, b.donnee.index)
            }
        }

        NoEpgBlock {
            visible: rangee.dessin.etat === "sans"
            width: etat.largeurTotale
            height: parent.height
        }
        Repeater {
            model: rangee.dessin.etat === "blocs" ? rangee.dessin.blocs : []
            // The row's blocks can come after the rebuild that dropped the focus
            // to the list: the held programme takes it back as its block arrives.
            onItemAdded: if (page.blocTenu !== null && page.blocTenu.rang === rangee.index)
                             Qt.callLater(page.reprendreLeBloc)
            ProgrammeBlock {
                required property var modelData
                rang: rangee.index
                donnee: modelData
                x: modelData.x
                y: 3 * page.k
                width: modelData.largeur
                height: rangee.height - 6 * page.k
            }
        }
    }

    component NoEpgBlock: Item {
        id: sans
        Rectangle {
            x: 0
            y: 6 * page.k
            width: sans.width - 2 * page.k
            height: sans.height - 12 * page.k
            radius: 12
            color: "#80141319"
            clip: true
            Repeater {
                model: etat.pxParHeure > 0 ? Math.ceil(sans.width / (2 * etat.pxParHeure)) : 0
                Text {
                    required property int index
                    x: 16 * page.k + 2 * etat.pxParHeure * index
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: L10n.messages.guideNoProgramInfo
                    font.family: "Outfit"
                    font.pixelSize: 12 * page.k
                    color: "#8C8699"
                }
            }
        }
    }

    component ProgrammeBlock: TorvFocusable {
        id: bloc
        property int rang: 0
        property var donnee: ({})
        property bool lit: false
        readonly property bool enCours: donnee.enCours === true
        readonly property bool passe: donnee.passe === true
        objectName: "bloc:" + rang + ":" + donnee.index
        zoom: false
        rayon: 12
        autofocus: false
        peutFocaliser: true
        // A row redrawn under a held OK makes a new block for the same programme, which completes the press.
        identite: page.identiteDuProgramme(rang, donnee.debutMs)
        function toucher() {
            if (enCours)
                etat.jouerChaine(rang)
            else
                page.ouvrirFeuille(rang, donnee.index)
        }
        avecAppuiLong: true
        onActive: toucher()
        onAppuiLong: page.ouvrirFeuille(rang, donnee.index)
        Keys.onLeftPressed: function(ev) { ev.accepted = page.voisinDansLaRangee(rang, bloc, false) }
        Keys.onRightPressed: function(ev) { ev.accepted = page.voisinDansLaRangee(rang, bloc, true) }
        onFocusChange: function(f) {
            lit = f
            if (f)
                page.blocTenu = { rang: rang, debutMs: donnee.debutMs }
        }
        Rectangle {
            x: 0
            width: parent.width - 2 * page.k
            height: parent.height
            radius: 12
            clip: true
            color: bloc.enCours ? (bloc.lit ? "#2E2A39" : "#26232F") : (bloc.lit ? "#1C1A24" : "#14131A")
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
            // A programme that began left of the view keeps its title at the
            // view's edge, so the one on air stays readable.
            Column {
                objectName: "texteDuBloc"
                readonly property real retrait: page.vueHorizontale
                    ? Math.max(0, Math.min(page.vueHorizontale.contentX - bloc.x, bloc.width - 64 * page.k)) : 0
                x: 10 * page.k + retrait
                y: 8 * page.k
                width: parent.width - 18 * page.k - retrait
                spacing: 2 * page.k
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: bloc.donnee.titre || ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Outfit"
                    font.pixelSize: 14 * page.k
                    font.weight: Font.Medium
                    color: bloc.enCours || bloc.lit ? "#F4F2F8" : bloc.passe ? "#8C8699" : "#D9D5E3"
                    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
                }
                Item {
                    width: parent.width
                    height: heures.height
                    clip: true
                    TexteTabulaire {
                        id: heures
                        texte: bloc.donnee.heures || ""
                        taille: 12 * page.k
                        couleur: bloc.enCours ? "#A9A3B8" : "#8C8699"
                    }
                }
            }
            // Hover only: the row takes the clicks (see GridRow).
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                cursorShape: Qt.PointingHandCursor
                onEntered: bloc.lit = true
                onExited: bloc.lit = bloc.activeFocus
            }
        }
    }

    component ChannelCell: TorvFocusable {
        id: cellule
        required property int index
        required property string nom
        required property string numero
        required property string logo
        property bool lit: false
        objectName: "chaine:" + index
        zoom: false
        rayon: 14 * page.k
        autofocus: index === 0
        peutFocaliser: true
        onActive: etat.jouerChaine(index)
        onFocusChange: function(f) { lit = f }
        Keys.onRightPressed: function(ev) { ev.accepted = page.versLesProgrammes(index) }
        Rectangle {
            anchors.fill: parent
            radius: 14 * page.k
            color: cellule.lit ? "#1C1A24" : "#14131A"
            Behavior on color { ColorAnimation { duration: 140 } }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onEntered: cellule.lit = true
                onExited: cellule.lit = cellule.activeFocus
                onClicked: etat.jouerChaine(cellule.index)
            }
            // Narrow: tile above the name.
            Column {
                visible: page.etroit
                anchors.centerIn: parent
                width: parent.width - 4 * page.k
                spacing: 2 * page.k
                TuileDeChaine {
                    anchors.horizontalCenter: parent.horizontalCenter
                    logo: cellule.logo
                    nom: cellule.nom
                    cote: 30 * page.k
                    fraction: 0.72
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: cellule.nom
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: "Outfit"
                    font.pixelSize: 8.5 * page.k
                    font.weight: Font.Medium
                    color: "#F4F2F8"
                }
            }
            // Wide: tile, then name and number.
            Row {
                visible: !page.etroit
                x: 12 * page.k
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24 * page.k
                spacing: 12 * page.k
                TuileDeChaine {
                    anchors.verticalCenter: parent.verticalCenter
                    logo: cellule.logo
                    nom: cellule.nom
                    cote: 40 * page.k
                    fraction: 0.72
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 52 * page.k
                    spacing: 2 * page.k
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: cellule.nom
                        wrapMode: Text.Wrap
                        maximumLineCount: cellule.numero !== "" ? 1 : 2
                        elide: Text.ElideRight
                        font.family: "Outfit"
                        font.pixelSize: 14 * page.k
                        font.weight: Font.Medium
                        color: "#F4F2F8"
                    }
                    TexteTabulaire {
                        visible: cellule.numero !== ""
                        texte: cellule.numero
                        taille: 12 * page.k
                        couleur: "#8C8699"
                    }
                }
            }
        }
    }

    // ---- The programme sheet
    function ouvrirFeuille(rang, index) {
        const f = etat.feuille(rang, index)
        if (!f.trouvee)
            return
        feuilleOuverte = f
        TorvCouches.ouvrirFeuille(contenuDeFeuille, page, 560, 0, function(valeur) {
            if (valeur === "chaine")
                etat.jouerChaine(rang)
            else if (valeur === "replay")
                etat.revoir(rang, index)
        })
    }
    property feuilleDuProgramme feuilleOuverte

    Component {
        id: contenuDeFeuille
        FocusScope {
            id: contenu
            objectName: "feuilleDuProgramme"
            property var feuille: null
            readonly property feuilleDuProgramme f: page.feuilleOuverte
            implicitHeight: colonne.implicitHeight + 12 + 24
            focus: true
            Column {
                id: colonne
                x: 24
                y: 12
                width: contenu.width - 48
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 36
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.15)
                }
                Item { width: 1; height: 16 }
                Text {
                    objectName: "titreDeFeuille"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: contenu.f.titre
                    wrapMode: Text.Wrap
                    color: "#F4F2F8"
                    font.family: "Outfit"
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                }
                Item { width: 1; height: 6 }
                Text {
                    objectName: "infoDeFeuille"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: contenu.f.info
                    wrapMode: Text.Wrap
                    color: "#D9D5E3"
                    font.family: "Outfit"
                    font.pixelSize: 14
                }
                Item { visible: contenu.f.description !== ""; width: 1; height: 14 }
                Flickable {
                    visible: contenu.f.description !== ""
                    width: parent.width
                    height: Math.min(description.implicitHeight, 160)
                    contentHeight: description.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Text {
                        id: description
                        width: parent.width
                        textFormat: Text.PlainText
                        text: contenu.f.description
                        wrapMode: Text.Wrap
                        lineHeight: 1.45
                        color: "#D9D5E3"
                        font.family: "Outfit"
                        font.pixelSize: 14
                    }
                }
                Item { width: 1; height: 20 }
                Flow {
                    width: parent.width
                    spacing: 12
                    PriseDEntree {
                        width: regarder.width
                        height: regarder.height
                        BoutonPlein {
                            id: regarder
                            objectName: "regarderLaChaine"
                            focus: true
                            icone: "play_arrow"
                            libelle: L10n.messages.guideWatchChannel
                            // The entry scope holds this button alone: the arrows cross to Replay by name.
                            KeyNavigation.right: revoir
                            onActive: if (contenu.feuille) contenu.feuille.fermer("chaine")
                        }
                    }
                    BoutonPlein {
                        id: revoir
                        objectName: "revoir"
                        KeyNavigation.left: regarder
                        visible: contenu.f.replay
                        contour: true
                        icone: "replay"
                        libelle: L10n.messages.guideReplay
                        onActive: if (contenu.feuille) contenu.feuille.fermer("replay")
                    }
                }
            }
        }
    }

    // Takes the focus after its first frame, while still shown.
    component PriseDEntree: FocusScope {
        id: prise
        focus: true
        Component.onCompleted: Qt.callLater(function() { if (prise.visible) prise.forceActiveFocus() })
    }

}
