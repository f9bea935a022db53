import QtQuick
import Quelso

// The film record page of "/movie/:pk": a thin view over `MovieDetailPageState`,
// which says what to show (waiting, not found, full, or the page of a title
// the metadata service does not know) and what the buttons do. Provider and
// metadata texts are plain text.
Item {
    id: racine
    objectName: "ficheFilm"

    property var pk
    property var apercu

    readonly property bool fr: L10n.francais
    readonly property vueDuFilm vue: etat.vue
    readonly property var cotes: KitDeFiche.cotes(width, width, TorvSalon.salon, TorvSalon.facteur)
    readonly property real s: cotes.echelle
    // Under the bar, wherever the shell put it (lower when a window corner pushed it down).
    readonly property real retraitHaut: TorvChromeSysteme.hautDePage
    readonly property var rang: KitDeFiche.rang(cotes, etat.profilActif, false, vue.bandeAnnonce)
    // The Back pill under the bar: the title block keeps below it.
    readonly property bool avecRetour: etat.etat !== "introuvable" && (etat.herosDuCatalogue || retourPublie.dessinerSonRetour)
    readonly property var plan: KitDeFiche.plan(height, height, retraitHaut, 0, cotes, rang.lignes.length, avecRetour)
    readonly property bool avecFiche: etat.etat === "complet" || etat.etat === "sansFiche"

    // The state under a name no component below carries as a property of its
    // own: inside a component, such a property would be read instead of the id.
    readonly property MovieDetailPageState etatDeLaFiche: etat

    MovieDetailPageState {
        id: etat
        pk: racine.pk !== undefined ? racine.pk : 0
        apercu: racine.apercu
        page: racine
    }
    Component.onCompleted: etat.demarrer()

    // Back from the page: to its top first, then away.
    Keys.onPressed: (evenement) => {
        if (evenement.key === Qt.Key_Escape || evenement.key === Qt.Key_Back) {
            evenement.accepted = true
            parcours.demanderDepart()
        }
    }

    Rectangle { anchors.fill: parent; color: "#0B0A0F" }

    RefletDeCouleur {
        id: reflet
        anchors.fill: parent
        visible: etat.etat !== "introuvable"
        adresse: racine.vue.visuel !== "" ? racine.vue.visuel : racine.vue.affiche
        adressesDeSecours: racine.vue.images
        force: 0.84
        debutDuFondu: 0.4
    }

    EmptyState {
        objectName: "ficheIntrouvable"
        anchors.fill: parent
        visible: etat.etat === "introuvable"
        icone: "error"
        titre: L10n.messages.detailMovieNotFound
        bouton: Component {
            TorvDarkPillButton {
                objectName: "rechercher"
                icone: "search"
                mot: L10n.messages.detailSearch
                forcerMot: true
                action: function() { etat.rechercher() }
            }
        }
    }

    RetourPublie {
        id: retourPublie
        action: function() { etat.retourner() }
    }

    ParcoursVerticalDeLaFiche {
        id: parcours
        objectName: "racine de la fiche"
        anchors.fill: parent
        visible: etat.etat !== "introuvable"
        defilement: flick
        priseDuHaut: racine.boutonDeLecture
        depiler: function() { etat.retourner() }

        // An element that takes the focus here scrolls the page only when it
        // is out of view: the focus coming back to Play after the player
        // leaves the page where it was.
        DefilementSobre {
            anchors.fill: parent

            Flickable {
                id: flick
                objectName: "defilementDeLaFiche"
                anchors.fill: parent
                contentWidth: width
                contentHeight: colonne.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: colonne
                    width: flick.width

                    Loader {
                        id: heros
                        width: parent.width
                        sourceComponent: etat.herosDuCatalogue ? herosSansFiche : herosPlein
                    }
                    Item { width: 1; height: 46 * racine.s }
                    Loader {
                        width: parent.width
                        sourceComponent: sections
                    }
                    Item { width: 1; height: ReglesPleinCadre.piedDeFiche(0, false) }
                }

                // Part of the page: it leaves with the hero as the page scrolls,
                // under the veils, instead of floating over what comes up.
                PiluleRetour {
                    id: piluleRetour
                    objectName: "piluleRetour"
                    visible: racine.avecRetour
                    x: 24
                    y: racine.retraitHaut + 12
                    action: function() { etat.retourner() }
                }
            }
        }
    }

    VoileDeLaBarreDEtat { anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top }
    // Each veil covers its own band only: while drawn, the top one takes the
    // pointer events that fall on it.
    VoileHaut {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: etat.etat !== "introuvable"
        defilement: flick
        hauteurDuHeros: racine.plan.hauteurDuHeros
        reflet: reflet
        hauteurPage: racine.height
        retraitHaut: racine.retraitHaut
    }
    VoileBas {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: insetBas > 0 && !railPose && etat.etat !== "introuvable"
        reflet: reflet
        hauteurPage: racine.height
        defilement: flick
    }

    property Item boutonDeLecture: null
    property Item rangeeDistribution: null
    property Item rangeeSimilaires: null
    property Item voirToutDistribution: null

    // ---- The action buttons, as each hero lays them out.
    component BoutonLecture: BoutonFiche {
        objectName: "lecture"
        cotes: racine.cotes
        principal: true
        focus: true
        icone: "play_arrow"
        libelle: racine.vue.libelleDeLecture !== "" ? racine.vue.libelleDeLecture : L10n.messages.commonPlay
        action: function() { etat.lire() }
        // Focused first, once laid out in its slot.
        Component.onCompleted: {
            racine.boutonDeLecture = this
            Qt.callLater(function() { if (racine.boutonDeLecture && racine.boutonDeLecture.visible) racine.boutonDeLecture.forceActiveFocus() })
        }
    }
    component BoutonBandeAnnonce: BoutonFiche {
        objectName: "bandeAnnonce"
        cotes: racine.cotes
        icone: "play_circle"
        libelle: L10n.messages.detailTrailer
        action: function() { etat.ouvrirBandeAnnonce(0) }
    }
    component BoutonListe: BoutonFiche {
        objectName: "ma liste"
        cotes: racine.cotes
        icone: racine.vue.favori ? "check" : "add"
        libelle: racine.vue.favori ? L10n.messages.commonInMyList : L10n.messages.commonMyList
        action: function() { etat.basculerListe() }
    }
    component BoutonPlus: RondFiche {
        objectName: "plus"
        cotes: racine.cotes
        icone: "more_horiz"
        infobulle: L10n.messages.detailMoreOptions
        entrees: function() { return etat.entreesDuPlus() }
        onChoisi: (valeur) => etat.choisir(valeur)
    }

    Component {
        id: herosPlein
        HerosPleinCadre {
            id: hp
            width: racine.width
            plan: racine.plan
            cotes: racine.cotes
            defilement: flick
            fond: Component {
                Item {
                    anchors.fill: parent
                    AfficheDuHeros {
                        anchors.fill: parent
                        visible: racine.vue.visuel === ""
                        adresse: racine.vue.affiche
                        adressesDeSecours: racine.vue.images
                        titre: racine.vue.titre
                        plan: racine.plan
                        cotes: racine.cotes
                    }
                    VisuelAuGivre {
                        anchors.fill: parent
                        visible: racine.vue.visuel !== ""
                        adresse: racine.vue.visuel
                        TorvImage {
                            anchors.fill: parent
                            adresse: racine.vue.visuel
                            adressesDeSecours: racine.vue.images
                            alignement: Qt.AlignTop | Qt.AlignHCenter
                            largeurDecodage: racine.width
                        }
                    }
                }
            }
            haut: Component {
                HautDuBloc {
                    objectName: "haut"
                    width: racine.cotes.largeurUtile
                    height: racine.plan.ligneDePartage - racine.plan.hautDuBloc
                    cotes: racine.cotes
                    surtitre: racine.vue.surtitre
                    titrePropre: racine.vue.titre
                    logo: racine.vue.logo
                }
            }
            bas: Component {
                CheminEcrit {
                    width: racine.cotes.largeurUtile
                    implicitHeight: basDuBloc.implicitHeight
                    height: implicitHeight
                    rangsDessous: [racine.rangeeDistribution, racine.rangeeSimilaires]
                    action: function() { parcours.poserLeGeste() }
                    BasDuBloc {
                        id: basDuBloc
                        objectName: "bas"
                        width: racine.cotes.largeurUtile
                        cotes: racine.cotes
                        plan: racine.rang
                        lectureMax: racine.rang.lecture
                        fraction: racine.vue.progression >= 0 ? racine.vue.progression : undefined
                        libelleReprise: racine.vue.reste
                        telechargement: racine.vue.telechargement
                        ligneMeta: LigneMetaFiche {
                            cotes: racine.cotes
                            note: racine.vue.noteTexte
                            items: racine.vue.items
                            badges: racine.vue.badges
                        }
                        resume: ResumeFiche {
                            id: resume
                            objectName: "resume"
                            cotes: racine.cotes
                            texte: racine.vue.synopsis
                            readonly property bool deborde: texte !== "" && ReglesPleinCadre.deborde(racine.cotes, texte, racine.cotes.colonne)
                            onDebordeChanged: etat.resumeDeborde = deborde
                            Component.onCompleted: etat.resumeDeborde = deborde
                            action: function() { if (resume.deborde) etat.ouvrirLeResume() }
                        }
                        boutons: racine.rang.places.map(function(place) {
                            return place === "lecture" ? bLecture
                                 : place === "bandeAnnonce" ? (racine.vue.bandeAnnonce ? bBande : vide)
                                 : place === "liste" ? bListe
                                 : place === "rond" ? bPlus : vide
                        })
                    }
                    // Laid out by the lower block, each in its slot.
                    property list<Item> reserve: [
                        BoutonLecture { id: bLecture },
                        BoutonBandeAnnonce { id: bBande },
                        BoutonListe { id: bListe },
                        BoutonPlus { id: bPlus },
                        RangVide { id: vide }
                    ]
                }
            }
        }
    }

    Component {
        id: herosSansFiche
        Item {
            Component {
                id: actionsSansFiche
                CheminEcrit {
                    implicitHeight: actions.implicitHeight
                    height: implicitHeight
                    rangsDessous: [racine.rangeeDistribution, racine.rangeeSimilaires]
                    action: function() { parcours.poserLeGeste() }
                    Flow {
                        id: actions
                        width: parent.width
                        spacing: 4
                        BoutonLecture {}
                        BoutonBandeAnnonce { visible: racine.vue.bandeAnnonce }
                        BoutonListe { visible: etat.profilActif }
                        BoutonPlus {}
                    }
                }
            }
            id: hsf
            width: racine.width
            implicitHeight: bloc.implicitHeight + bloc.y + 24
            readonly property bool large: racine.width >= 720
            CascadeIn {
                id: bloc
                x: racine.cotes.marge
                // Below the back pill, which would otherwise lie over the poster.
                y: piluleRetour.y + piluleRetour.height + 12
                width: racine.width - 2 * racine.cotes.marge
                height: implicitHeight
                implicitHeight: disposition.implicitHeight
                Grid {
                    id: disposition
                    objectName: "herosSansFiche"
                    columns: hsf.large ? 2 : 1
                    columnSpacing: 32 * racine.s
                    rowSpacing: 24 * racine.s
                    // Wide, the row starts at the page's margin, as the sections below
                    // do, and its text takes the width left, up to a line that still
                    // reads at a glance; narrow, the column is centred.
                    x: hsf.large ? 0 : Math.max(0, (bloc.width - width) / 2)
                    Rectangle {
                        objectName: "afficheSansFiche"
                        width: 200 * racine.s; height: 300 * racine.s
                        radius: 12; clip: true; color: "#16151B"
                        TorvImage {
                            anchors.fill: parent
                            adresse: racine.vue.affiche
                            adressesDeSecours: racine.vue.images
                            titre: racine.vue.titre
                            annee: racine.vue.annee > 0 ? racine.vue.annee : undefined
                            note: racine.vue.note > 0 ? racine.vue.note : undefined
                            largeurDecodage: 200 * racine.s
                        }
                    }
                    Column {
                        width: Math.min(hsf.large ? 720 * racine.s : 1040, bloc.width - (hsf.large ? 232 * racine.s : 0))
                        spacing: 0
                        Text {
                            objectName: "titreSansFiche"
                            width: parent.width
                            text: racine.vue.titre
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 40 * racine.s
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            horizontalAlignment: disposition.columns === 2 ? Text.AlignLeft : Text.AlignHCenter
                        }
                        // The buttons come right under the title, so that Play is on the
                        // first screen whatever the catalogue knows of the film and however
                        // low the window.
                        Item { width: 1; height: 20 * racine.s }
                        Loader {
                            objectName: "actionsSansFiche"
                            width: parent.width
                            sourceComponent: actionsSansFiche
                        }
                        Item { width: 1; height: 24 * racine.s }
                        readonly property bool avecFaits: racine.vue.faits.length > 0 || (racine.vue.note > 0)
                        Text {
                            objectName: "surtitreSansFiche"
                            visible: parent.avecFaits
                            text: L10n.messages.detailWhatTheCatalogueKnows.toUpperCase()
                            color: "#99FFFFFF"
                            font.pixelSize: 12 * racine.s
                            font.weight: Font.DemiBold
                            font.letterSpacing: 1.4
                        }
                        Item { visible: parent.avecFaits; width: 1; height: 10 * racine.s }
                        Flow {
                            visible: parent.avecFaits
                            width: parent.width
                            spacing: 10 * racine.s
                            FaitCarte {
                                visible: racine.vue.note > 0
                                s: racine.s
                                libelle: L10n.messages.detailRating
                                valeur: racine.vue.noteTexte
                                etoile: true
                            }
                            Repeater {
                                model: racine.vue.faits
                                FaitCarte {
                                    required property var modelData
                                    objectName: "fait"
                                    s: racine.s
                                    libelle: modelData.libelle
                                    valeur: modelData.valeur
                                }
                            }
                        }
                        Text {
                            visible: !parent.avecFaits && !resumeSansFiche.visible
                            width: parent.width
                            text: L10n.messages.detailNoEntryHasBeenFound
                            color: "#CCFFFFFF"
                            wrapMode: Text.Wrap
                            font.pixelSize: 15 * racine.s
                        }
                        // The provider's own synopsis, when the film row carried one.
                        Item { visible: resumeSansFiche.visible; width: 1; height: 20 * racine.s }
                        Text {
                            id: resumeSansFiche
                            objectName: "resumeSansFiche"
                            visible: text !== ""
                            width: parent.width
                            text: racine.vue.synopsis
                            textFormat: Text.PlainText
                            color: "#CCFFFFFF"
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                            lineHeight: 1.3
                            font.pixelSize: 15 * racine.s
                            onTruncatedChanged: etat.resumeDeborde = truncated
                            Component.onCompleted: etat.resumeDeborde = truncated
                            MouseArea {
                                anchors.fill: parent
                                enabled: resumeSansFiche.truncated
                                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: etat.ouvrirLeResume()
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: sections
        Column {
            id: lesSections
            width: racine.width
            spacing: 46 * racine.s
            readonly property var personnes: racine.vue.personnes
            readonly property real hauteurDistribution: ReglesDeSections.hauteurDistribution(racine.cotes)
            readonly property real largeurSimilaire: ReglesDeSections.largeurSimilaire(racine.cotes)

            // Cast.
            Column {
                visible: !racine.avecFiche || parent.personnes.length > 0
                width: parent.width
                spacing: 16 * racine.s
                CheminEcrit {
                    width: parent.width
                    implicitHeight: titreDistribution.implicitHeight
                    height: implicitHeight
                    rangsDessous: [racine.rangeeDistribution]
                    rangsDessus: [racine.boutonDeLecture]
                    action: function() { parcours.poserLeGeste() }
                    TitreDeSection {
                        id: titreDistribution
                        width: parent.width
                        cotes: racine.cotes
                        titre: L10n.messages.detailCast
                        fin: VoirTout {
                            objectName: "voir toute la distribution"
                            visible: racine.avecFiche && titreDistribution.sectionsPersonnes.length > 10
                            cotes: racine.cotes
                            deplie: etat.distributionDepliee
                            action: function() { etat.basculerDistribution() }
                            Component.onCompleted: racine.voirToutDistribution = this
                        }
                        readonly property var sectionsPersonnes: lesSections.personnes
                    }
                }
                RailReserve {
                    objectName: "reserveDistribution"
                    visible: !racine.avecFiche || !etat.rangeesMontees
                    width: parent.width
                    hauteur: lesSections.hauteurDistribution
                    largeurTuile: 104 * racine.s
                    hauteurTuile: 57 * racine.s
                    ecart: 12 * racine.s + 6
                }
                CheminEcrit {
                    width: parent.width
                    implicitHeight: chargeurDistribution.implicitHeight
                    height: implicitHeight
                    rangsDessous: [racine.rangeeSimilaires]
                    rangsDessus: [racine.voirToutDistribution, racine.boutonDeLecture]
                    action: function() { parcours.poserLeGeste() }
                Loader {
                    id: chargeurDistribution
                    active: racine.avecFiche && etat.rangeesMontees && lesSections.personnes.length > 0
                    width: parent.width
                    sourceComponent: RangeeDistribution {
                        objectName: "rang de la distribution"
                        width: racine.width
                        cotes: racine.cotes
                        personnes: racine.vue.personnes
                        deplie: etat.distributionDepliee
                        action: function(nom) { etat.ouvrirPersonne(nom) }
                        Component.onCompleted: racine.rangeeDistribution = this
                    }
                }
                }
            }

            // Details.
            Column {
                visible: racine.avecFiche && racine.vue.cellules.length > 0
                width: parent.width
                spacing: 16 * racine.s
                TitreDeSection { width: parent.width; cotes: racine.cotes; titre: L10n.messages.detailDetails }
                GrilleDetails {
                    objectName: "grilleDetails"
                    x: racine.cotes.marge
                    width: parent.width - 2 * racine.cotes.marge
                    cotes: racine.cotes
                    cellules: racine.vue.cellules
                }
            }

            // Similar titles: their rail keeps its room here.
            Column {
                visible: racine.vue.sectionSimilaires
                width: parent.width
                spacing: 16 * racine.s
                TitreDeSection {
                    width: parent.width
                    cotes: racine.cotes
                    titre: L10n.messages.detailSimilarTitles
                    fin: VoirTout {
                        objectName: "voir tous les similaires"
                        visible: racine.avecFiche && racine.vue.nombreDeSimilaires > ReglesDeSections.parRangee(racine.cotes)
                        cotes: racine.cotes
                        deplie: etat.similairesDeplies
                        action: function() { etat.basculerSimilaires() }
                    }
                }
                RailReserve {
                    objectName: "reserveSimilaires"
                    visible: !racine.avecFiche || !etat.rangeesMontees
                    width: parent.width
                    hauteur: ReglesDeSections.hauteurSimilaire(racine.cotes)
                    largeurTuile: lesSections.largeurSimilaire
                    hauteurTuile: lesSections.largeurSimilaire * 9 / 16
                    ecart: 12.8 * racine.s
                }
                CheminEcrit {
                    width: parent.width
                    implicitHeight: chargeurSimilaires.implicitHeight
                    height: implicitHeight
                    rangsDessus: [racine.rangeeDistribution, racine.boutonDeLecture]
                    action: function() { parcours.poserLeGeste() }
                    Loader {
                        id: chargeurSimilaires
                        active: racine.avecFiche && etat.rangeesMontees
                        width: parent.width
                        sourceComponent: SimilairesDuFilm {
                            width: racine.width
                            cotes: racine.cotes
                            etat: racine.etatDeLaFiche
                            cartesDuRail: racine.vue.similaires
                            deplie: racine.etatDeLaFiche.similairesDeplies
                            Component.onCompleted: racine.rangeeSimilaires = this
                        }
                    }
                }
            }
        }
    }
}
