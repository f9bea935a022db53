import QtQuick
import QtQuick.Controls.Basic
import Quelso

// The page of "/series/:pk": the series' full-frame hero (title, kicker,
// metadata line, synopsis and action row with its "more options" menu) over
// the colour wash of its picture. The state object owns the record, the panel
// probes and the actions; this file only lays them out.
Item {
    id: page

    property string ecran
    property var etatDeRoute
    property var arguments: ({})
    property bool dansLeShell: true
    property var pk
    property var apercu
    // The shell's top inset (lower when a window corner pushed the bar down):
    // the hero plan starts under it.
    property real retraitHaut: dansLeShell ? TorvChromeSysteme.hautDePage : 0

    readonly property vueDeLaSerie vue: etat.vue
    readonly property var etatDeLaSerie: etat
    readonly property bool avecFiche: vue.forme === "fiche"
    readonly property var personnes: vue.personnes
    readonly property var cellules: vue.cellules
    readonly property bool francais: L10n.francais
    readonly property var cotes: KitDeFiche.cotes(width, width, TorvSalon.salon, TorvSalon.facteur)
    readonly property real s: cotes.echelle
    readonly property bool avecBande: vue.bandeAnnonce || vue.forme === "chargement"
    // The slot widths are measured on the labels of the active language.
    readonly property var rang: {
        void (page.francais)
        return KitDeFiche.rang(cotes, vue.avecProfil, true, avecBande)
    }
    // With the Back pill under the bar, the title block keeps below it.
    readonly property var plan: KitDeFiche.plan(height, height, retraitHaut, 0, cotes, rang.lignes.length,
                                                retourPublie.dessinerSonRetour)

    focus: true
    clip: true

    SeriesDetailPageState {
        id: etat
        objectName: "etatDeLaSerie"
        pk: page.pk !== undefined && page.pk !== null ? page.pk : 0
        apercu: page.apercu
        onCadreSurLeBouton: page.poserLeCadre()
    }

    // First focus on the play button, after the next frame, unless the
    // viewer moved already or put the focus elsewhere than on My list.
    function poserLeCadre() {
        const fenetre = page.Window.window
        if (!fenetre)
            return
        const une = function() {
            fenetre.frameSwapped.disconnect(une)
            if (!lecture || !lecture.visible || parcours.gesteVu)
                return
            const f = fenetre.activeFocusItem
            const ailleurs = f && (f === bande || f === rond || (f !== boutonListe && f.objectName === "episode"))
            if (!ailleurs)
                lecture.forceActiveFocus()
        }
        fenetre.frameSwapped.connect(une)
    }

    RetourPublie {
        id: retourPublie
        anchors.fill: parent
        action: function() { etat.retourner() }
        visible: page.vue.forme !== "introuvable"

        ParcoursVerticalDeLaFiche {
            id: parcours
            objectName: "parcours"
            anchors.fill: parent
            focus: true
            defilement: flick
            priseDuHaut: page.vue.principal ? lecture : boutonListe
            depiler: function() { etat.retourner() }

            CouleursDuReflet { id: couleurs }
            RefletDeCouleur {
                id: reflet
                objectName: "reflet"
                width: parent.width
                height: page.height
                adresse: page.vue.visuel
                adressesDeSecours: page.vue.secours
                notificateur: couleurs
                force: 0.84
                debutDuFondu: 0.36
                readonly property real decalage: ReglesPleinCadre.decalage(flick.contentY - flick.originY, page.height,
                                                                           Screen.devicePixelRatio)
                y: -decalage
                visible: decalage < height
            }

            // An element that takes the focus here scrolls the page only when it
            // is out of view: the focus coming back after the player leaves the
            // page where it was.
            DefilementSobre {
                anchors.fill: parent

                Flickable {
                    id: flick
                    objectName: "defilement"
                    anchors.fill: parent
                    contentHeight: colonne.height
                    boundsBehavior: Flickable.StopAtBounds
                    onContentYChanged: parcours.garderLeHaut()

                    Column {
                        id: colonne
                        width: flick.width

                        HerosPleinCadre {
                            id: heros
                            objectName: "heros"
                            width: parent.width
                            plan: page.plan
                            cotes: page.cotes
                            defilement: flick
                            fond: page.vue.sansVisuel ? afficheSeule : visuelGivre
                            haut: Component {
                                HautDuBloc {
                                    objectName: "haut"
                                    width: page.cotes.compacte ? Math.max(0, page.cotes.largeur - 2 * page.cotes.marge)
                                                               : page.cotes.colonne
                                    height: Math.max(0, page.plan.ligneDePartage - page.plan.hautDuBloc)
                                    cotes: page.cotes
                                    surtitre: page.vue.surtitre
                                    titrePropre: page.vue.titre
                                    logo: page.vue.logo
                                }
                            }
                            bas: blocDuBas
                            retour: retourPublie.dessinerSonRetour ? pilule : null
                        }
                        Item { width: 1; height: 46 * page.cotes.echelle }
                        EpisodesSection {
                            id: sectionDesEpisodes
                            width: parent.width
                            cotes: page.cotes
                            page: etat
                            contexte: page
                            rangsDessus: [lecture, boutonListe]
                            rangsDessous: [chargeurDistribution.item, chargeurSimilaires.item]
                            geste: function() { parcours.poserLeGeste() }
                        }

                        // Cast: placeholders while loading and for the frame after the record.
                        Column {
                            objectName: "sectionDistribution"
                            visible: page.vue.forme === "chargement" || page.personnes.length > 0
                            width: parent.width
                            topPadding: 46 * page.s
                            spacing: 16 * page.s
                            CheminEcrit {
                                width: parent.width
                                implicitHeight: titreDistribution.implicitHeight
                                height: implicitHeight
                                rangsDessous: [chargeurDistribution.item]
                                rangsDessus: [sectionDesEpisodes.rangDesEpisodes, lecture]
                                action: function() { parcours.poserLeGeste() }
                                TitreDeSection {
                                    id: titreDistribution
                                    width: parent.width
                                    cotes: page.cotes
                                    titre: L10n.messages.detailCast
                                    fin: VoirTout {
                                        id: voirToutDistribution
                                        objectName: "voir toute la distribution"
                                        visible: page.avecFiche && page.personnes.length > 10
                                        cotes: page.cotes
                                        deplie: etat.distributionDepliee
                                        action: function() { etat.basculerDistribution() }
                                    }
                                }
                            }
                            RailReserve {
                                objectName: "reserveDistribution"
                                visible: !page.avecFiche || !etat.rangeesMontees
                                width: parent.width
                                hauteur: ReglesDeSections.hauteurDistribution(page.cotes)
                                largeurTuile: 104 * page.s
                                hauteurTuile: 57 * page.s
                                ecart: 12 * page.s + 6
                            }
                            CheminEcrit {
                                visible: chargeurDistribution.active
                                width: parent.width
                                implicitHeight: chargeurDistribution.implicitHeight
                                height: implicitHeight
                                rangsDessous: [chargeurSimilaires.item]
                                rangsDessus: [voirToutDistribution, sectionDesEpisodes.piluleSuivante,
                                              sectionDesEpisodes.rangDesEpisodes, lecture]
                                action: function() { parcours.poserLeGeste() }
                                Loader {
                                    id: chargeurDistribution
                                    active: page.avecFiche && etat.rangeesMontees && page.personnes.length > 0
                                    width: parent.width
                                    sourceComponent: RangeeDistribution {
                                        objectName: "rang de la distribution"
                                        width: page.width
                                        cotes: page.cotes
                                        personnes: page.personnes
                                        deplie: etat.distributionDepliee
                                        action: function(nom) { etat.ouvrirPersonne(nom) }
                                    }
                                }
                            }
                        }

                        // Details, only with a record.
                        Column {
                            objectName: "sectionDetails"
                            visible: page.avecFiche && page.cellules.length > 0
                            width: parent.width
                            topPadding: 46 * page.s
                            spacing: 16 * page.s
                            TitreDeSection { width: parent.width; cotes: page.cotes; titre: L10n.messages.detailDetails }
                            GrilleDetails {
                                objectName: "grilleDetails"
                                x: page.cotes.marge
                                width: parent.width - 2 * page.cotes.marge
                                cotes: page.cotes
                                cellules: page.cellules
                            }
                        }

                        // Similar series: saga series, similar series, then saga films.
                        Column {
                            objectName: "sectionSimilaires"
                            visible: page.vue.sectionSimilaires
                            width: parent.width
                            topPadding: 46 * page.s
                            spacing: 16 * page.s
                            CheminEcrit {
                                width: parent.width
                                implicitHeight: titreSimilaires.implicitHeight
                                height: implicitHeight
                                rangsDessous: [chargeurSimilaires.item]
                                rangsDessus: [chargeurDistribution.item, lecture]
                                action: function() { parcours.poserLeGeste() }
                                TitreDeSection {
                                    id: titreSimilaires
                                    width: parent.width
                                    cotes: page.cotes
                                    titre: L10n.messages.detailSimilarSeries
                                    fin: VoirTout {
                                        id: voirToutSimilaires
                                        objectName: "voir tous les similaires"
                                        visible: page.avecFiche
                                                 && ReglesDeSections.parRangee(page.cotes) < page.vue.nombreDeSimilaires
                                        cotes: page.cotes
                                        deplie: etat.similairesDeplies
                                        action: function() { etat.basculerSimilaires() }
                                    }
                                }
                            }
                            RailReserve {
                                objectName: "reserveSimilaires"
                                visible: !page.avecFiche || !etat.rangeesMontees
                                width: parent.width
                                hauteur: ReglesDeSections.hauteurSimilaire(page.cotes)
                                largeurTuile: ReglesDeSections.largeurSimilaire(page.cotes)
                                hauteurTuile: ReglesDeSections.largeurSimilaire(page.cotes) * 9 / 16
                                ecart: 12.8 * page.s
                            }
                            CheminEcrit {
                                visible: chargeurSimilaires.active
                                width: parent.width
                                implicitHeight: chargeurSimilaires.implicitHeight
                                height: implicitHeight
                                rangsDessus: [voirToutSimilaires, chargeurDistribution.item,
                                              sectionDesEpisodes.rangDesEpisodes, lecture]
                                action: function() { parcours.poserLeGeste() }
                                Loader {
                                    id: chargeurSimilaires
                                    active: page.avecFiche && etat.rangeesMontees
                                    width: parent.width
                                    sourceComponent: SimilairesDeLaSerie {
                                        width: page.width
                                        cotes: page.cotes
                                        etat: page.etatDeLaSerie
                                        cartesDuRail: page.vue.similaires
                                        deplie: page.etatDeLaSerie.similairesDeplies
                                    }
                                }
                            }
                        }
                        Item { width: 1; height: ReglesPleinCadre.piedDeFiche(0, false) }
                    }
                }
            }
            Component {
                id: blocDuBas
                CheminEcrit {
                width: page.cotes.largeurUtile
                implicitHeight: basDuBloc.implicitHeight
                height: implicitHeight
                rangsDessous: [sectionDesEpisodes.prochaineCarte, sectionDesEpisodes.rangDesPuces,
                               sectionDesEpisodes.rangDesEpisodes, chargeurDistribution.item,
                               chargeurSimilaires.item].filter(x => x)
                action: function() { parcours.poserLeGeste() }
                BasDuBloc {
                    id: basDuBloc
                    objectName: "bas"
                    width: page.cotes.largeurUtile
                    cotes: page.cotes
                    plan: page.rang
                    lectureMax: page.rang.lecture
                    fraction: page.vue.fraction >= 0 ? page.vue.fraction : undefined
                    libelleReprise: page.vue.reste
                    ligneMeta: LigneMetaFiche {
                        objectName: "ligneMeta"
                        cotes: page.cotes
                        note: ReglesPleinCadre.noteLisible(page.vue.note)
                        items: page.vue.items
                        badges: page.vue.badges
                    }
                    resume: ResumeFiche {
                        id: resume
                        objectName: "resume"
                        cotes: page.cotes
                        texte: page.vue.synopsis
                        action: page.vue.synopsis !== "" && ReglesPleinCadre.deborde(page.cotes, page.vue.synopsis, width)
                                ? function() { etat.ouvrirLeResume(page) } : null
                    }
                    boutons: page.boutons
                }
                }
            }

            VoileDeLaBarreDEtat { width: parent.width; inset: 0 }
            VoileHaut {
                width: parent.width
                defilement: flick
                hauteurDuHeros: page.plan.hauteurDuHeros
                reflet: reflet
                hauteurPage: page.height
                retraitHaut: page.retraitHaut
            }
            VoileBas {
                anchors.bottom: parent.bottom
                width: parent.width
                reflet: reflet
                hauteurPage: page.height
                defilement: flick
            }
        }
    }

    // The slots of the action row, one per place of the plan, in its order:
    // the main slot is kept while loading or probing so that the row does not jump.
    readonly property var boutons: {
        const liste = [page.vue.principal ? lecture : (page.vue.reserver ? reserve : videLecture),
                       page.vue.bandeAnnonce ? bande : videBande]
        if (page.vue.avecProfil)
            liste.push(boutonListe)
        liste.push(rond)
        return liste
    }
    BoutonFiche {
        id: lecture
        objectName: "lecture"
        visible: page.vue.principal
        cotes: page.cotes
        principal: true
        icone: "play_arrow"
        libelle: page.vue.libelle
        action: function() { etat.lirePrincipal(page) }
    }
    PlaceReservee {
        id: reserve
        objectName: "placeReservee"
        visible: page.vue.reserver && !page.vue.principal
        cotes: page.cotes
        largeur: page.rang.lecture
    }
    RangVide { id: videLecture }
    RangVide { id: videBande }
    BoutonFiche {
        id: bande
        objectName: "bandeAnnonce"
        visible: page.vue.bandeAnnonce
        cotes: page.cotes
        icone: "movie"
        libelle: L10n.messages.detailTrailer
        action: function() { etat.ouvrirBandeAnnonce(0, page) }
    }
    BoutonFiche {
        id: boutonListe
        objectName: "maListe"
        visible: page.vue.avecProfil
        cotes: page.cotes
        icone: page.vue.favori ? "check" : "add"
        libelle: page.vue.favori ? L10n.messages.commonInMyList
                                 : L10n.messages.commonMyList
        action: function() { etat.basculerFavori() }
    }
    RondFiche {
        id: rond
        objectName: "plus"
        cotes: page.cotes
        icone: "more_horiz"
        infobulle: L10n.messages.detailMoreOptions
        entrees: function() {
            return etat.entreesDuMenu(page.vue.synopsis !== ""
                                      && ReglesPleinCadre.deborde(page.cotes, page.vue.synopsis, page.cotes.colonne))
        }
        onChoisi: (valeur) => etat.choisir(valeur, page)
    }

    Component {
        id: visuelGivre
        VisuelAuGivre {
            adresse: page.vue.visuel
            TorvImage {
                anchors.fill: parent
                adresse: page.vue.visuel
                titre: page.vue.titre
                adressesDeSecours: page.vue.secours
                alignement: Qt.AlignTop | Qt.AlignHCenter
            }
        }
    }
    Component {
        id: afficheSeule
        AfficheDuHeros {
            adresse: page.vue.affiche
            adressesDeSecours: page.vue.affichesDeSecours
            titre: page.vue.titre
            plan: page.plan
            cotes: page.cotes
        }
    }
    Component {
        id: pilule
        PiluleRetour { objectName: "piluleRetour"; action: function() { etat.retourner() } }
    }

    EmptyState {
        objectName: "serieIntrouvable"
        anchors.fill: parent
        visible: page.vue.forme === "introuvable"
        icone: "error_outline"
        titre: L10n.messages.detailSeriesNotFound
        bouton: Component {
            Button {
                id: rechercher
                objectName: "rechercher"
                text: L10n.messages.detailSearch
                focus: true
                onClicked: etat.rechercher()
                leftPadding: 22
                rightPadding: 22
                contentItem: Row {
                    spacing: 8
                    IconeRonde {
                        anchors.verticalCenter: parent.verticalCenter
                        nom: "search"
                        taille: 18
                        couleur: "#0B0A0F"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: rechercher.text
                        color: "#0B0A0F"
                        font.family: "Outfit"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                }
                background: Rectangle {
                    implicitHeight: 44
                    radius: height / 2
                    color: rechercher.activeFocus || rechercher.hovered ? "#FFFFFF" : "#F4F2F8"
                }
            }
        }
    }

    TorvCaptionBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: !page.dansLeShell
        couleur: "transparent"
    }
}
