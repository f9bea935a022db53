import QtQuick
import QtQuick.Controls.Basic
import Quelso

// The episodes section of a series page: its heading with the season's
// summary, the season chips, the slice pill, and a sliding window of episode
// cards between the pills that show earlier and later episodes, then the
// announced episode. While the panel is probed it shows a spinner; a panel
// that did not answer, a retry button; no episode, an empty state. The state
// object reads the page's record and does what the rows ask.
//   EpisodesSection { cotes: c; page: etatDeLaSerie; contexte: pageItem; rangsDessus: [lecture] }
Column {
    id: section

    property var cotes: KitDeFiche.cotesConstantes()
    property var page: null
    property Item contexte: null
    // The rows above (the action row) and below (cast, similar) for the Up and Down paths.
    property var rangsDessus: []
    property var rangsDessous: []
    // Notes that the last move came from a key.
    property var geste: null

    readonly property alias etat: etatDeLaSection
    readonly property vueDesEpisodes vue: etatDeLaSection.vue
    readonly property real s: cotes.echelle
    readonly property bool francais: L10n.francais
    readonly property var saisons: vue.saisons
    readonly property var cartes: vue.cartes
    readonly property var parCle: {
        const m = {}
        for (let i = 0; i < section.cartes.length; ++i)
            m[section.cartes[i].cle] = section.cartes[i]
        return m
    }
    readonly property real largeurVignette: Math.max(0, Math.min(172.8 * s, 0.36 * (Math.max(0, cotes.largeur - 2 * cotes.marge) - 19.2 * s)))
    readonly property real hauteurDeCarte: 2 * 9.6 * s + largeurVignette * 9 / 16

    objectName: "sectionEpisodes"
    width: parent ? parent.width : cotes.largeur

    EpisodesSectionState {
        id: etatDeLaSection
        objectName: "etatDesEpisodes"
        page: section.page
    }

    // Cards keyed by episode: a window move keeps the cards that stay.
    ListModel { id: modele }
    onCartesChanged: synchroniser()
    Component.onCompleted: synchroniser()
    function synchroniser() {
        const voulues = section.cartes
        const garder = {}
        for (let i = 0; i < voulues.length; ++i)
            garder[voulues[i].cle] = true
        for (let i = modele.count - 1; i >= 0; --i)
            if (!garder[modele.get(i).cle])
                modele.remove(i)
        for (let i = 0; i < voulues.length; ++i)
            if (i >= modele.count || modele.get(i).cle !== voulues[i].cle)
                modele.insert(i, { cle: voulues[i].cle })
    }

    function carteDe(cle) {
        for (let i = 0; i < repeteur.count; ++i) {
            const d = repeteur.itemAt(i)
            if (d && d.carte.cle === cle)
                return d.carte
        }
        return null
    }
    // Focus on a card after the next frame, without history.
    function viserApresLeCadre(cle) {
        const fenetre = section.Window.window
        if (!fenetre || !cle)
            return
        const une = function() {
            fenetre.frameSwapped.disconnect(une)
            const c = section.carteDe(cle)
            if (c)
                ReglesDeSections.viserSansHistorique(c)
        }
        fenetre.frameSwapped.connect(une)
    }
    function geste_() { if (section.geste) section.geste() }
    function pilule(versLeHaut, item) {
        const avaitLeFocus = item.activeFocus
        const cle = etatDeLaSection.reveler(versLeHaut)
        if (avaitLeFocus && cle !== "")
            section.viserApresLeCadre(cle)
    }
    function ouvrirLesTranches() {
        const avaitLeFocus = tranches.activeFocus
        TorvCouches.menuPres(tranches, etatDeLaSection.entreesDesTranches(), function(valeur) {
            if (valeur === undefined || valeur === null || !section.Window.window)
                return
            const cle = etatDeLaSection.choisirTranche(parseInt(valeur))
            if (avaitLeFocus && cle !== "")
                section.viserApresLeCadre(cle)
        }, "#1C1A24", 20)
    }
    function puceDe(saison) {
        for (let i = 0; i < repeteurDesPuces.count; ++i) {
            const p = repeteurDesPuces.itemAt(i)
            if (p && p.saison === saison)
                return p
        }
        return null
    }
    readonly property var prochaineCarte: {
        void (repeteur.count)
        for (let i = 0; i < section.cartes.length; ++i)
            if (section.cartes[i].prochain)
                return section.carteDe(section.cartes[i].cle)
        return null
    }
    // The rows the action row's Down path aims at.
    readonly property Item rangDesPuces: cheminDesPuces.visible ? puces : null
    readonly property Item rangDesEpisodes: colonneDesCartes.visible && repeteur.count > 0 ? colonneDesCartes : null
    // The pill that shows later episodes, for the cast row's Up path.
    readonly property Item piluleSuivante: suivant.visible ? suivant : null
    readonly property var rangsSousLesPuces: [tranches.visible ? tranches : null, section.prochaineCarte,
                                              precedent.visible ? precedent : null, colonneDesCartes].filter(x => x)

    // Heading with the summary.
    TitreDeSection {
        id: titre
        width: section.width
        cotes: section.cotes
        titre: L10n.messages.playerEpisodes
        finRetrecit: true
        fin: Text {
            objectName: "resumeDeSaison"
            visible: section.vue.forme === "liste"
            textFormat: Text.PlainText
            text: section.vue.resume
            horizontalAlignment: Text.AlignRight
            maximumLineCount: 1
            elide: Text.ElideRight
            color: "#A9A3B8"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 10.4 * section.s)
            font.weight: Font.DemiBold
        }
    }
    Item { width: 1; height: 16 * section.s }

    // While the record loads: room for three cards.
    Rectangle {
        objectName: "reserveEpisodes"
        visible: section.vue.forme === "chargement"
        x: section.cotes.marge
        width: Math.max(0, section.width - 2 * section.cotes.marge)
        height: 3 * section.hauteurDeCarte + 6.4 * section.s
        radius: 12.8 * section.s
        color: "#0DF4F2F8"
    }

    // Season chips.
    CheminEcrit {
        id: cheminDesPuces
        visible: section.vue.forme === "liste" && section.saisons.length >= 2
        width: section.width
        height: visible ? puces.height : 0
        rangsDessous: section.rangsSousLesPuces
        rangsDessus: section.rangsDessus
        action: function() { section.geste_() }
        Flickable {
            id: puces
            objectName: "puces des saisons"
            width: parent.width
            height: 30.4 * section.s + 6
            contentWidth: rangDesPuces.width + 2 * section.cotes.marge
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            property var dejaCalee: undefined
            Row {
                id: rangDesPuces
                x: section.cotes.marge
                anchors.verticalCenter: parent.verticalCenter
                spacing: Math.max(0, 8 * section.s - 6)
                Repeater {
                    id: repeteurDesPuces
                    model: section.saisons
                    PuceFiche {
                        required property puceDeSaison modelData
                        readonly property var saison: modelData.saison
                        objectName: "puce de saison"
                        cotes: section.cotes
                        libelle: modelData.libelle
                        selectionnee: modelData.selectionnee
                        saisonVue: modelData.vue
                        action: function() { etatDeLaSection.choisirSaison(modelData.saison) }
                    }
                }
            }
            // Brings the selected chip into view when the selected season changed.
            function caler() {
                const saison = section.vue.saison
                if (!cheminDesPuces.visible || puces.dejaCalee === saison)
                    return
                puces.dejaCalee = saison
                const fenetre = section.Window.window
                if (!fenetre)
                    return
                const une = function() {
                    fenetre.frameSwapped.disconnect(une)
                    // The page may be left before that frame: nothing to place then.
                    if (!section || !puces)
                        return
                    const p = section.puceDe(saison)
                    if (!p)
                        return
                    const bord = p.x + rangDesPuces.x
                    const max = Math.max(0, puces.contentWidth - puces.width)
                    puces.contentX = Math.max(0, Math.min(max, bord - puces.width / 3))
                }
                fenetre.frameSwapped.connect(une)
            }
        }
    }
    Connections {
        target: etatDeLaSection
        function onChange() { puces.caler() }
    }
    Item { visible: cheminDesPuces.visible; width: 1; height: 14 * section.s }

    // Slice pill.
    CheminEcrit {
        visible: section.vue.forme === "liste" && section.vue.tranche !== ""
        width: section.width
        height: visible ? tranches.implicitHeight : 0
        rangsDessous: [precedent.visible ? precedent : null, repeteur.count > 0 ? repeteur.itemAt(0) : null,
                       colonneDesCartes].filter(x => x)
        rangsDessus: [section.puceDe(section.vue.saison), cheminDesPuces.visible ? puces : null].filter(x => x)
                     .concat(section.rangsDessus)
        action: function() { section.geste_() }
        PiluleDesTranches {
            id: tranches
            objectName: "tranches"
            x: section.cotes.marge
            cotes: section.cotes
            libelle: section.vue.tranche
            action: function() { section.ouvrirLesTranches() }
        }
    }
    Item { visible: section.vue.tranche !== "" && section.vue.forme === "liste"; width: 1; height: 14 * section.s }

    // Probing: a spinner.
    Item {
        visible: section.vue.forme === "attente"
        width: section.width
        height: visible ? 180 : 0
        BusyIndicator {
            objectName: "attenteDesEpisodes"
            anchors.centerIn: parent
            running: parent.visible
        }
    }
    // Failure and empty states.
    Item {
        visible: section.vue.forme === "echec" || section.vue.forme === "vide"
        width: section.width
        height: visible ? 280 : 0
        EmptyState {
            objectName: section.vue.forme === "echec" ? "episodesIndisponibles" : "aucunEpisode"
            anchors.fill: parent
            anchors.leftMargin: section.cotes.marge
            anchors.rightMargin: section.cotes.marge
            anchors.topMargin: 24
            anchors.bottomMargin: 24
            icone: section.vue.forme === "echec" ? "cloud_off" : "tv_off"
            titre: section.vue.forme === "echec" ? L10n.messages.detailEpisodesUnavailable
                                                 : L10n.messages.detailNoEpisodes
            texte: section.vue.forme === "echec"
                   ? L10n.messages.detailThePanelDidNotRespond
                   : L10n.messages.detailThisSeriesHasNoEpisodes
            bouton: section.vue.forme === "echec" ? boutonReessayer : null
        }
    }
    Component {
        id: boutonReessayer
        Button {
            id: reessayer
            objectName: "reessayer"
            text: L10n.messages.playerErrorRetry
            onClicked: if (section.page) section.page.resonderLePanel()
            leftPadding: 22
            rightPadding: 22
            contentItem: Text {
                textFormat: Text.PlainText
                text: reessayer.text
                color: "#F4F2F8"
                font.family: "Outfit"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            background: Rectangle {
                implicitHeight: 44
                radius: height / 2
                color: reessayer.activeFocus || reessayer.hovered ? "#14F4F2F8" : "transparent"
                border.width: 1
                border.color: "#3A3645"
            }
        }
    }

    // The list body.
    Column {
        id: colonneDesCartes
        objectName: "rang des épisodes"
        visible: section.vue.forme === "liste"
        width: section.width

        CheminEcrit {
            visible: section.vue.precedent !== ""
            width: section.width
            height: visible ? precedent.implicitHeight : 0
            rangsDessous: [repeteur.count > 0 ? repeteur.itemAt(0) : null].filter(x => x)
            rangsDessus: [tranches.visible ? tranches : null, section.puceDe(section.vue.saison),
                          cheminDesPuces.visible ? puces : null].filter(x => x).concat(section.rangsDessus)
            action: function() { section.geste_() }
            PiluleAfficherPlus {
                id: precedent
                objectName: "épisodes précédents"
                x: section.cotes.marge
                width: Math.max(0, section.width - 2 * section.cotes.marge)
                cotes: section.cotes
                versLeHaut: true
                libelle: section.vue.precedent
                action: function() { section.pilule(true, precedent) }
            }
        }
        Item { visible: section.vue.precedent !== ""; width: 1; height: 14 * section.s }

        Column {
            spacing: 3.2 * section.s
            width: section.width
            Repeater {
                id: repeteur
                model: modele
                CheminEcrit {
                    id: delegue
                    required property int index
                    required property string cle
                    readonly property alias carte: carteDEpisode
                    x: section.cotes.marge
                    width: Math.max(0, section.width - 2 * section.cotes.marge)
                    height: carteDEpisode.implicitHeight
                    rangsDessous: {
                        void (repeteur.count)
                        const l = []
                        if (delegue.index + 1 < repeteur.count)
                            l.push(repeteur.itemAt(delegue.index + 1))
                        else if (suivant.visible)
                            l.push(suivant)
                        return l.filter(x => x).concat(section.rangsDessous)
                    }
                    rangsDessus: {
                        void (repeteur.count)
                        if (delegue.index > 0)
                            return [repeteur.itemAt(delegue.index - 1)].filter(x => x)
                        return [precedent.visible ? precedent : null, tranches.visible ? tranches : null,
                                section.puceDe(section.vue.saison), cheminDesPuces.visible ? puces : null]
                            .filter(x => x).concat(section.rangsDessus)
                    }
                    action: function() { section.geste_() }
                    EpisodeCard {
                        id: carteDEpisode
                        width: parent.width
                        cotes: section.cotes
                        etat: etatDeLaSection
                        donnees: section.parCle[delegue.cle] || ({})
                        avecProfil: section.vue.avecProfil
                        contexte: section.contexte
                    }
                }
            }
        }

        Item { visible: section.vue.avecAnnonce; width: 1; height: 3.2 * section.s }
        CarteAVenir {
            visible: section.vue.avecAnnonce
            // In line with the cards, whose focus wrapper insets them by 3.
            x: section.cotes.marge + 3
            width: Math.max(0, section.width - 2 * section.cotes.marge - 6)
            height: visible ? implicitHeight : 0
            cotes: section.cotes
            annonce: section.vue.annonce
            largeurVignette: section.largeurVignette
        }

        Item { visible: section.vue.suivant !== ""; width: 1; height: 14 * section.s }
        CheminEcrit {
            visible: section.vue.suivant !== ""
            width: section.width
            height: visible ? suivant.implicitHeight : 0
            rangsDessous: section.rangsDessous
            rangsDessus: [repeteur.count > 0 ? repeteur.itemAt(repeteur.count - 1) : null].filter(x => x)
            action: function() { section.geste_() }
            PiluleAfficherPlus {
                id: suivant
                objectName: "épisodes suivants"
                x: section.cotes.marge
                width: Math.max(0, section.width - 2 * section.cotes.marge)
                cotes: section.cotes
                libelle: section.vue.suivant
                action: function() { section.pilule(false, suivant) }
            }
        }
    }
}
