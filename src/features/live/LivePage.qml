import QtQuick
import Quelso

// "/live": the live channels by category, with a search field, channels typed
// by number and, on a wide list area, a preview of the selected channel. The
// state (LivePageState) holds the data and the rules; this file lays it out.
FocusScope {
    id: page
    objectName: "LivePage"

    property var etatDeRoute
    property var arguments: ({})

    readonly property real k: TorvSalon.facteur
    readonly property bool fr: L10n.francais
    readonly property real largeurFenetre: Window.width > 0 ? Window.width : width
    readonly property real m: Theme.page(largeurFenetre)
    readonly property bool etroite: etat.etroite(largeurFenetre)
    readonly property real haut: TorvChromeSysteme.hautDePage
    readonly property bool rechercheAuFocus: texteRecherche !== null && texteRecherche.activeFocus
    property Item texteRecherche: null
    property Item piluleRecherche: null

    function texteDuCompte(n) {
        return L10n.messages.liveChannelCount(n, ReglesDesTetes.nombre(n))
    }

    LivePageState {
        id: etat
        page: page
        ongletVisible: page.OngletMonte.ongletVisible
        onRemonter: if (liste.item) liste.item.remonter()
        onFocusRecherche: Qt.callLater(function() { if (page.texteRecherche) page.texteRecherche.forceActiveFocus() })
        onFocusPilule: Qt.callLater(function() { if (page.piluleRecherche) page.piluleRecherche.forceActiveFocus() })
        onChange: etat.construit()
    }

    OngletMonte.onOngletCache: etat.ongletCache()
    OngletMonte.onOngletReapparu: etat.ongletReapparu()

    // The numeric entry takes the keys no element below has taken.
    focus: true
    Keys.onPressed: function(evenement) {
        evenement.accepted = etat.toucheNumero(evenement.key, evenement.modifiers, evenement.text,
                                               page.rechercheAuFocus)
    }

    // A focused row that went away gives the focus to the page, after the frame.
    function ligneLachee() {
        Qt.callLater(function() {
            if (!page.OngletMonte.ongletVisible)
                return
            const w = page.Window.window
            const actif = w ? w.activeFocusItem : null
            if (actif === null || actif === page || actif === w.contentItem)
                page.forceActiveFocus()
        })
    }

    // ---- Page states
    Loader {
        anchors.fill: parent
        active: etat.forme === "enfants" || etat.forme === "vide"
        sourceComponent: EmptyState {
            objectName: "etatVide"
            icone: "live_tv"
            titre: L10n.messages.guideNoChannels
            texte: etat.forme === "enfants"
                   ? L10n.messages.liveNoKidsChannelsInThis
                   : L10n.messages.liveThisSourcesCatalogDoesntInclude
            bouton: etat.forme === "vide" ? boutonReglages : null
        }
    }

    Component {
        id: boutonReglages
        BoutonPlein {
            objectName: "ouvrirReglages"
            icone: "dns"
            libelle: L10n.messages.settingsOpenSettings
            // Through the router, so that the guards of settings routes apply.
            onActive: TorvRouteur.go("/settings/sources")
        }
    }

    Column {
        id: cadre
        anchors.fill: parent
        visible: etat.forme === "page"

        Item {
            width: cadre.width
            height: tete.implicitHeight + page.haut + 18 * page.k
            TorvPageHead {
                id: tete
                objectName: "teteChaines"
                x: page.m
                y: page.haut
                width: parent.width - 2 * page.m
                titre: L10n.messages.launchRowChaines
                fait: etat.importEnCours ? L10n.messages.browseUpdating
                                            : page.texteDuCompte(etat.nombreDeChaines)
                controle: page.etroite ? null : champLarge
            }
        }

        Item {
            id: corps
            width: cadre.width
            height: cadre.height - y

            // Wide window: the category column, then the list area.
            Row {
                visible: !page.etroite
                x: page.m
                width: corps.width - 2 * page.m
                height: corps.height
                spacing: 24 * page.k
                ListView {
                    id: colonne
                    objectName: "colonneCategories"
                    width: 200 * page.k
                    height: parent.height
                    clip: true
                    model: page.etroite ? [] : etat.categories
                    bottomMargin: 40
                    boundsBehavior: Flickable.StopAtBounds
                    delegate: Component {
                        LigneDeCategorie {
                            required property categorieDuDirect modelData
                            width: colonne.width
                            height: 44 * page.k + 6
                            entree: modelData
                            k: page.k
                            choisie: modelData.cle === etat.categorie
                            onTouchee: etat.selectCat(modelData.cle)
                        }
                    }
                }
                Loader {
                    width: parent.width - colonne.width - parent.spacing
                    height: parent.height
                    focus: !page.etroite
                    active: !page.etroite
                    sourceComponent: zoneDeListe
                }
            }

            // Narrow window: the bar (chips and search button, or the open field), then the list area.
            Column {
                visible: page.etroite
                width: corps.width
                height: corps.height
                spacing: 10 * page.k
                Item {
                    width: parent.width
                    height: 44 * page.k
                    Loader {
                        x: page.m
                        width: parent.width - 2 * page.m
                        height: parent.height
                        active: page.etroite && etat.rechercheOuverte
                        sourceComponent: champCompact
                    }
                    Row {
                        visible: !etat.rechercheOuverte
                        width: parent.width
                        height: parent.height
                        ListView {
                            id: puces
                            objectName: "pucesCategories"
                            width: parent.width - 48 - page.m
                            height: parent.height
                            orientation: ListView.Horizontal
                            clip: true
                            leftMargin: page.m
                            rightMargin: page.m
                            spacing: 6 * page.k
                            model: page.etroite ? etat.categories : []
                            delegate: TorvPuce {
                                required property categorieDuDirect modelData
                                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                                libelle: modelData.libelle
                                selectionnee: modelData.cle === etat.categorie
                                hauteur: 36 * page.k
                                marge: 14 * page.k
                                taillePolice: 14 * page.k
                                onTouchee: etat.selectCat(modelData.cle)
                            }
                        }
                        Loader {
                            active: page.etroite && !etat.rechercheOuverte
                            sourceComponent: boutonDeRecherche
                        }
                    }
                }
                Loader {
                    x: page.m - 6
                    width: parent.width - 2 * (page.m - 6)
                    height: parent.height - 44 * page.k - parent.spacing
                    focus: page.etroite
                    active: page.etroite
                    sourceComponent: zoneDeListe
                }
            }
        }
    }

    // ---- The list area: the list alone, or with the preview beside it
    Component {
        id: zoneDeListe
        Item {
            id: zone
            objectName: "zoneDeListe"
            readonly property bool large: etat.apercuPossible(width, page.k)
            readonly property bool vide: listeVue.count === 0

            EmptyState {
                anchors.fill: parent
                visible: zone.vide
                objectName: "sansResultat"
                icone: "search_off"
                titre: L10n.messages.searchNoResults
                texte: etat.sansResultat
            }

            Row {
                anchors.fill: parent
                visible: !zone.vide
                spacing: zone.large ? 24 * page.k : 0
                ListeDesChaines {
                    id: listeVue
                    focus: true
                    width: zone.large ? (zone.width - parent.spacing) * 42 / 86 : zone.width
                    height: zone.height
                    large: zone.large
                }
                Loader {
                    objectName: "apercuChaines"
                    active: zone.large && !zone.vide
                    width: zone.large ? zone.width - listeVue.width - parent.spacing : 0
                    height: zone.height
                    sourceComponent: Apercu {}
                }
            }
        }
    }

    // Rows: a ListView of fixed row height over the shown channels.
    component ListeDesChaines: ListView {
        id: vue
        objectName: "listeDesChaines"
        property bool large: false
        function remonter() { positionViewAtBeginning() }
        Component.onCompleted: liste.item = vue
        Component.onDestruction: if (liste.item === vue) liste.item = null
        clip: true
        model: etat.chaines
        bottomMargin: 40
        cacheBuffer: Math.max(0, height * 0.75)
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        delegate: Component {
            LigneDuDirect {
                width: vue.width
                height: etat.hauteurLigne(page.k)
                k: page.k
                large: vue.large
            }
        }
    }
    QtObject {
        id: liste
        property Item item: null
    }

    // One row of the list; named apart from the player's LigneDeChaine, which
    // the QML tools would otherwise take it for.
    component LigneDuDirect: TorvFocusable {
        id: ligne
        required property int index
        required property string cle
        required property string nom
        required property string numero
        required property string logo
        required property bool replay
        property real k: 1
        property bool large: false
        property bool lit: false
        readonly property bool choisie: large && index === etat.indexChoisi
        property ditDeLaLigne dit: etat.dit(index)
        readonly property color accent: lit || choisie ? "#9B7BFF" : "#8C8699"
        objectName: "ligne:" + cle
        zoom: false
        rayon: 14 * k
        autofocus: index === 0
        peutFocaliser: true

        function relire() {
            const d = etat.dit(index)
            if (d.cle !== dit.cle)
                dit = d
        }
        Connections {
            target: etat.memoire
            function onVersionDesAntennesChanged() { ligne.relire() }
        }
        Connections {
            target: etat
            enabled: ligne.dit.programme === true
            function onTicChange() { ligne.dit = etat.dit(ligne.index) }
        }
        onActive: etat.play(index)
        onFocusChange: function(f) {
            lit = f
            if (f && large)
                etat.choisir(index)
        }
        Component.onDestruction: if (activeFocus) page.ligneLachee()

        Rectangle {
            anchors.fill: parent
            radius: 14 * ligne.k
            color: ligne.choisie ? "#1C1A24" : ligne.lit ? "#14131A" : "transparent"
            Behavior on color { ColorAnimation { duration: 140 } }

            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onEntered: ligne.lit = true
                onExited: ligne.lit = ligne.activeFocus
                onClicked: {
                    if (ligne.large && !ligne.choisie)
                        etat.choisir(ligne.index)
                    else
                        etat.play(ligne.index)
                }
            }

            Row {
                x: 12 * ligne.k
                width: parent.width - 24 * ligne.k
                height: parent.height
                spacing: 0
                Item {
                    objectName: "numero"
                    visible: etat.numeroChiffres > 0
                    width: visible ? etat.largeurNumero(ligne.k) : 0
                    height: parent.height
                    clip: true
                    TexteTabulaire {
                        anchors.verticalCenter: parent.verticalCenter
                        texte: ligne.numero
                        taille: 13 * ligne.k
                        couleur: "#8C8699"
                    }
                }
                Item { visible: etat.numeroChiffres > 0; width: 12 * ligne.k; height: 1 }
                TuileDeChaine {
                    anchors.verticalCenter: parent.verticalCenter
                    logo: ligne.logo
                    nom: ligne.nom
                    cote: 44 * ligne.k
                    fraction: 0.72
                }
                Item { width: 16 * ligne.k; height: 1 }
                TexteDeLigne {
                    width: parent.width - x
                    height: parent.height
                    k: ligne.k
                    nom: ligne.nom
                    replay: ligne.replay
                    dit: ligne.dit
                    accent: ligne.accent
                }
            }
        }
    }

    component TexteDeLigne: Item {
        id: texte
        property real k: 1
        property string nom
        property bool replay: false
        property ditDeLaLigne dit
        property color accent
        readonly property bool serre: etat.texteSerre(width, k)
        readonly property string temps: dit.temps
        layer.enabled: true
        Column {
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3 * texte.k
            Item {
                width: parent.width
                height: nomTexte.height
                Row {
                    spacing: 6 * texte.k
                    width: parent.width - (tempsFin.visible ? tempsFin.width + 8 * texte.k : 0)
                    Text {
                        id: nomTexte
                        objectName: "nomChaine"
                        width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 * texte.k : 0))
                        textFormat: Text.PlainText
                        text: texte.nom
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Outfit"
                        font.pixelSize: 15 * texte.k
                        font.weight: Font.Medium
                        color: "#F4F2F8"
                    }
                    TorvBadge {
                        id: badge
                        visible: texte.replay && !texte.serre
                        texte: "Replay"
                        accent: false
                        echelle: 0.82 * texte.k
                    }
                }
                Text {
                    id: tempsFin
                    objectName: "tempsEnFin"
                    visible: texte.temps !== "" && !texte.serre
                    anchors.right: parent.right
                    textFormat: Text.PlainText
                    text: texte.temps
                    font.family: "Outfit"
                    font.pixelSize: 12 * texte.k
                    color: "#8C8699"
                }
            }
            Row {
                width: parent.width
                spacing: 8 * texte.k
                Text {
                    objectName: "libelle"
                    width: Math.min(implicitWidth, parent.width - (tempsApres.visible ? tempsApres.width + 8 * texte.k : 0))
                    textFormat: Text.PlainText
                    text: texte.dit.libelle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Outfit"
                    font.pixelSize: 13 * texte.k
                    color: texte.dit.couleur
                }
                Text {
                    id: tempsApres
                    objectName: "tempsApres"
                    visible: texte.temps !== "" && texte.serre
                    textFormat: Text.PlainText
                    text: texte.temps
                    font.family: "Outfit"
                    font.pixelSize: 12 * texte.k
                    color: "#8C8699"
                }
            }
            Item {
                width: parent.width
                height: 2
                TorvTraitProgression {
                    anchors.fill: parent
                    visible: texte.dit.progression >= 0
                    fraction: Math.max(0, Math.min(1, texte.dit.progression))
                    remplissage: texte.accent
                }
            }
        }
    }

    component LigneDeCategorie: TorvFocusable {
        id: cat
        property categorieDuDirect entree
        property real k: 1
        property bool choisie: false
        property bool lit: false
        signal touchee()
        objectName: "categorie:" + entree.libelle
        zoom: false
        rayon: 21 * k
        autofocus: false
        peutFocaliser: true
        onActive: touchee()
        onFocusChange: function(f) { lit = f }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: cat.choisie ? "#26232F" : cat.lit ? "#14131A" : "transparent"
            Behavior on color { ColorAnimation { duration: 140 } }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onEntered: cat.lit = true
                onExited: cat.lit = cat.activeFocus
                onClicked: cat.touchee()
            }
            Row {
                x: 14 * cat.k
                width: parent.width - 28 * cat.k
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8 * cat.k
                Rectangle {
                    visible: cat.choisie
                    width: 6 * cat.k
                    height: width
                    radius: width / 2
                    color: "#9B7BFF"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    width: parent.width - compte.width - (cat.choisie ? 14 * cat.k : 0) - 8 * cat.k
                    textFormat: Text.PlainText
                    text: cat.entree.libelle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Outfit"
                    font.pixelSize: 14 * cat.k
                    font.weight: cat.choisie ? Font.DemiBold : Font.Normal
                    color: cat.choisie || cat.lit ? "#F4F2F8" : "#A9A3B8"
                }
                TexteTabulaire {
                    id: compte
                    anchors.verticalCenter: parent.verticalCenter
                    texte: ReglesDesTetes.nombre(cat.entree.compte)
                    taille: 12 * cat.k
                    couleur: "#8C8699"
                }
            }
        }
    }

    // ---- Search field
    Component {
        id: champLarge
        ChampDeRecherche { compact: false; width: 260; implicitWidth: 260 }
    }
    Component {
        id: champCompact
        ChampDeRecherche { compact: true }
    }
    Component {
        id: boutonDeRecherche
        TorvFocusable {
            id: bouton
            objectName: "boutonRecherche"
            width: 48
            height: 44
            zoom: true
            rayon: 22
            onActive: etat.ouvrirRecherche()
            Component.onCompleted: page.piluleRecherche = bouton
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: "#14131A"
                border.color: "#22202A"
                IconeRonde { anchors.centerIn: parent; nom: "search"; taille: 20; couleur: "#D9D5E3" }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: etat.ouvrirRecherche() }
            }
        }
    }

    component ChampDeRecherche: TorvFocusable {
        id: champ
        property bool compact: false
        objectName: "piluleRecherche"
        height: 44
        implicitHeight: 44
        zoom: true
        rayon: 22
        onActive: saisie.forceActiveFocus()
        Component.onCompleted: {
            page.piluleRecherche = champ
            page.texteRecherche = saisie
        }
        Behavior on width { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "#14131A"
            border.width: 1
            border.color: saisie.activeFocus ? "#D9D5E3" : "#22202A"
            Row {
                x: 14
                width: parent.width - 28
                height: parent.height
                spacing: 8
                IconeRonde { anchors.verticalCenter: parent.verticalCenter; nom: "search"; taille: 18; couleur: "#A9A3B8" }
                TextInput {
                    id: saisie
                    objectName: "texteRecherche"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 18 - 8 - (marque.visible ? marque.width + 8 : 0)
                    clip: true
                    // Not bound to the state's text: an answer arriving while the user
                    // types must not put an older text back.
                    color: "#F4F2F8"
                    font.family: "Outfit"
                    font.pixelSize: 14
                    selectByMouse: true
                    onTextEdited: etat.onQueryChanged(text)
                    Keys.onPressed: function(evenement) {
                        if (evenement.key === Qt.Key_Up || evenement.key === Qt.Key_Down
                                || evenement.key === Qt.Key_Escape || evenement.key === Qt.Key_Back) {
                            champ.forceActiveFocus()
                            evenement.accepted = true
                        }
                    }
                    Text {
                        visible: saisie.text === ""
                        textFormat: Text.PlainText
                        text: L10n.messages.liveSearchChannels
                        font: saisie.font
                        color: "#8C8699"
                    }
                }
                IconeRonde {
                    id: marque
                    objectName: champ.compact ? "fermerRecherche" : "effacerRecherche"
                    visible: champ.compact || saisie.text !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    nom: "close"
                    taille: 18
                    couleur: "#A9A3B8"
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            saisie.text = ""
                            if (champ.compact)
                                etat.fermerRecherche()
                            else
                                etat.effacerRecherche()
                        }
                    }
                }
            }
        }
    }

    // ---- Preview
    component Apercu: FocusScope {
        id: apercu
        objectName: "apercu"
        property apercuDeChaine donnees: etat.apercu()
        function relire() { donnees = etat.apercu() }
        Connections {
            target: etat
            function onChange() { apercu.relire() }
            function onTicChange() { apercu.relire() }
        }
        Connections {
            target: etat.memoire
            function onVersionDesAntennesChanged() { apercu.relire() }
            function onVersionDesLignesChanged() { apercu.relire() }
        }
        // Left from a button with nothing focusable to its left in the preview
        // goes back to the selected row; otherwise ordinary traversal moves left.
        Keys.onPressed: function(evenement) {
            if (evenement.key !== Qt.Key_Left)
                return
            const boutons = [regarder, guide]
            const actif = boutons.find(b => b.activeFocus)
            if (!actif)
                return
            const r = actif.mapToItem(apercu, 0, 0, actif.width, actif.height)
            const aGauche = boutons.some(function(b) {
                if (b === actif || !b.visible)
                    return false
                const o = b.mapToItem(apercu, 0, 0, b.width, b.height)
                return o.x + o.width <= r.x + 1 && o.y + o.height > r.y && o.y < r.y + r.height
            })
            if (aGauche)
                return
            const vue = liste.item
            if (!vue || etat.indexChoisi < 0)
                return
            vue.positionViewAtIndex(etat.indexChoisi, ListView.Contain)
            const ligne = vue.itemAtIndex(etat.indexChoisi)
            if (ligne) {
                ligne.forceActiveFocus()
                evenement.accepted = true
            }
        }
        Flickable {
            anchors.fill: parent
            contentHeight: colonneApercu.height + 40 * page.k
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: colonneApercu
                width: parent.width
                Rectangle {
                    width: parent.width
                    height: width * 9 / 16
                    radius: 20
                    color: "#14131A"
                    TuileDeChaine {
                        anchors.centerIn: parent
                        logo: apercu.donnees.logo
                        nom: apercu.donnees.initiale
                        cote: 112 * page.k
                        fraction: 0.78
                    }
                    PastilleEnDirect {
                        x: 14 * page.k
                        y: 14 * page.k
                        libelle: L10n.messages.commonLive
                    }
                }
                Item { width: 1; height: 18 * page.k }
                Row {
                    width: parent.width
                    spacing: 8 * page.k
                    Text {
                        objectName: "nomApercu"
                        width: Math.min(implicitWidth, parent.width - (badgeApercu.visible ? badgeApercu.width + 8 : 0))
                        textFormat: Text.PlainText
                        text: apercu.donnees.nom
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Outfit"
                        font.pixelSize: 15 * page.k
                        color: "#A9A3B8"
                    }
                    TorvBadge {
                        id: badgeApercu
                        visible: apercu.donnees.replay
                        texte: "Replay"
                        echelle: 0.82 * page.k
                    }
                }
                Item { width: 1; height: 8 * page.k }
                Text {
                    objectName: "titreApercu"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: apercu.donnees.titre
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: "Outfit"
                    font.pixelSize: 26 * page.k
                    font.weight: Font.DemiBold
                    color: "#F4F2F8"
                }
                Item { visible: tempsApercu.visible; width: 1; height: 8 * page.k }
                Text {
                    id: tempsApercu
                    objectName: "tempsApercu"
                    visible: text !== ""
                    textFormat: Text.PlainText
                    text: apercu.donnees.temps
                    font.family: "Outfit"
                    font.pixelSize: 14 * page.k
                    color: "#A9A3B8"
                }
                Item { width: 1; height: 18 * page.k }
                Flow {
                    width: parent.width
                    spacing: 10 * page.k
                    BoutonPlein {
                        id: regarder
                        objectName: "regarder"
                        icone: "play_arrow"
                        libelle: L10n.messages.liveWatch
                        onActive: etat.play(etat.indexChoisi)
                    }
                    BoutonPlein {
                        id: guide
                        objectName: "guideTv"
                        contour: true
                        libelle: L10n.messages.liveTvGuide
                        onActive: TorvRouteur.go("/guide")
                    }
                }
                Item { visible: avenir.count > 0; width: 1; height: 18 * page.k }
                Rectangle { visible: avenir.count > 0; width: parent.width; height: 1; color: "#22202A" }
                Repeater {
                    id: avenir
                    objectName: "avenir"
                    model: apercu.donnees.avenir
                    Column {
                        id: programmeAVenir
                        required property programmeAVenir modelData
                        width: colonneApercu.width
                        Row {
                            height: 40 * page.k
                            spacing: 16 * page.k
                            Text {
                                width: 48 * page.k
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: programmeAVenir.modelData.heure
                                font.family: "Outfit"
                                font.pixelSize: 13 * page.k
                                color: "#A9A3B8"
                            }
                            Text {
                                width: colonneApercu.width - 64 * page.k
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: programmeAVenir.modelData.titre
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.family: "Outfit"
                                font.pixelSize: 14 * page.k
                                color: "#F4F2F8"
                            }
                        }
                        Rectangle { width: parent.width; height: 1; color: "#22202A" }
                    }
                }
            }
        }
    }

    component PastilleEnDirect: Rectangle {
        id: pastille
        property string libelle
        objectName: "pastilleEnDirect"
        width: rangee.width + 20 * page.k
        height: rangee.height + 10 * page.k
        radius: height / 2
        color: Qt.rgba(0x0B / 255, 0x0A / 255, 0x0F / 255, 0.7)
        Row {
            id: rangee
            anchors.centerIn: parent
            spacing: 6 * page.k
            Rectangle {
                width: 6 * page.k
                height: width
                radius: width / 2
                color: "#FF6B6B"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: pastille.libelle.toUpperCase()
                font.family: "Outfit"
                font.pixelSize: 11 * page.k
                font.weight: Font.DemiBold
                font.letterSpacing: 1.1 * page.k
                color: "#F4F2F8"
            }
        }
    }

    // ---- Numeric entry overlay
    Rectangle {
        objectName: "surimpressionNumero"
        visible: etat.numero !== ""
        anchors.right: parent.right
        anchors.rightMargin: page.m
        y: page.haut + 60
        width: texteNumero.implicitWidth + 36
        height: texteNumero.implicitHeight + 20
        radius: 16
        color: "#E614131A"
        Text {
            id: texteNumero
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: L10n.messages.liveChannel + "  " + etat.numero
            font.family: "Outfit"
            font.pixelSize: 22 * page.k
            font.letterSpacing: 4 * page.k
            font.weight: Font.DemiBold
            color: "#F4F2F8"
        }
    }
}
