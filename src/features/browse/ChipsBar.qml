import QtQuick
import Quelso

// The row of chips and buttons under the catalogue's hero: new releases,
// top 100 and a few inline genres when they fit, the Genres chip that opens
// the browse sheet, then the filter button and the sort menu (one "sort and
// filter" button on narrow windows). Its layout comes from the controller's
// width rule at each build; every action goes back to the controller.
//   ChipsBar { ctl: controleur; k: 1; m: 48; largeurFenetre: Window.width; onPastilleFocalisee: (n) => ... }
FocusScope {
    id: barre

    property var ctl
    property real k: 1
    property real m: 48
    property real largeurFenetre: width
    property bool fr: true

    signal pastilleFocalisee(Item noeud)

    objectName: "barreDePastilles"
    height: 44

    // The layout follows the state; the revision only makes the binding re-read it.
    readonly property var plan: {
        const dependances = [ctl.mode, ctl.tri, ctl.qualite, ctl.version, ctl.genreChoisi, ctl.catId, ctl.genres,
                             ctl.titreGrille, fr]
        return ctl.barre(width, largeurFenetre, m, k)
    }

    // ---- Sheets
    function ouvrirFiltres(avecTri) {
        ouverture = { qualite: ctl.qualite, version: ctl.version, frenchOnly: ctl.frenchOnly, tri: ctl.tri, avecTri: avecTri }
        TorvCouches.ouvrirFeuille(panneauFiltres, barre, 520, 0, function(valeur) {}, avecTri)
    }
    // The values of the bar when a sheet opened.
    property var ouverture: ({})
    Component {
        id: panneauFiltres
        PanneauFiltres {
            qualite: barre.ouverture.qualite
            version: barre.ouverture.version
            frenchOnly: barre.ouverture.frenchOnly
            avecTri: barre.ouverture.avecTri
            tri: barre.ouverture.avecTri ? barre.ouverture.tri : ""
            francais: barre.fr
            k: barre.k
            onAppliquer: (q, v) => barre.ctl.choisirFiltres(q, v)
            onTrier: (t) => barre.ctl.choisirTri(t)
        }
    }

    signal ouvrirParcourir()

    Row {
        id: rangee
        x: barre.m
        height: parent.height

        Item {
            id: piste
            width: Math.max(0, barre.width - barre.m - 6 - barre.plan.largeurBoutons - Math.max(barre.m - 8, 0))
            height: parent.height
            clip: false

            Row {
                id: pastilles
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                BrowseChip {
                    objectName: "pastille:news"
                    focus: true
                    anchors.verticalCenter: parent.verticalCenter
                    width: barre.plan.largeurNouveautesPosee
                    k: barre.k
                    libelle: barre.plan.libelleNouveautes
                    selectionnee: barre.ctl.mode === "news"
                    onTouchee: barre.ctl.choisirMode("news")
                    onFocusRecu: (n) => barre.pastilleFocalisee(n)
                }
                BrowseChip {
                    objectName: "pastille:top100"
                    visible: barre.plan.top100
                    anchors.verticalCenter: parent.verticalCenter
                    width: barre.plan.largeurTop100
                    k: barre.k
                    libelle: "Top 100"
                    selectionnee: barre.ctl.mode === "top100"
                    onTouchee: barre.ctl.choisirMode("top100")
                    onFocusRecu: (n) => barre.pastilleFocalisee(n)
                }
                // The inline genres are the first names of the page's list: one chip per
                // name, shown while inline, so that a new layout keeps the chips (and the focus).
                Repeater {
                    model: barre.ctl.genres
                    BrowseChip {
                        required property int index
                        required property string modelData
                        readonly property var donnee: barre.plan.genres[index] || ({ nom: modelData, largeur: 0, selectionnee: false })
                        visible: index < barre.plan.genres.length
                        objectName: "pastille:genre:" + modelData
                        anchors.verticalCenter: parent.verticalCenter
                        width: donnee.largeur
                        k: barre.k
                        libelle: donnee.nom
                        selectionnee: donnee.selectionnee
                        onTouchee: barre.ctl.choisirGenre(donnee.nom)
                        onFocusRecu: (n) => barre.pastilleFocalisee(n)
                    }
                }
                BrowseChip {
                    objectName: "pastille:genres"
                    anchors.verticalCenter: parent.verticalCenter
                    width: barre.plan.largeurGenresPosee
                    k: barre.k
                    libelle: barre.plan.serre ? "" : barre.plan.libelleGenres
                    libelleSemantique: "Genres"
                    iconeFin: "expand_more"
                    selectionnee: !barre.plan.simple
                    onTouchee: barre.ouvrirParcourir()
                    onFocusRecu: (n) => barre.pastilleFocalisee(n)
                }
            }
        }
        Item { width: 6; height: 1 }

        BoutonChrome {
            objectName: barre.plan.etroit ? "boutonTriEtFiltres" : "boutonFiltres"
            anchors.verticalCenter: parent.verticalCenter
            width: barre.plan.largeurBoutonFiltres
            k: barre.k
            libelleSemantique: barre.plan.etroit ? L10n.messages.browseSortAndFilter
                                                 : L10n.messages.browseFilter
            actif: barre.plan.n > 0
            compte: barre.plan.n
            texteDePilule: !barre.plan.etroit && barre.plan.pilules ? barre.plan.libelleFiltres : ""
            onTouchee: barre.ouvrirFiltres(barre.plan.etroit)
        }
        Item { visible: !barre.plan.etroit; width: 8; height: 1 }
        SortMenu {
            objectName: "menuDeTri"
            visible: !barre.plan.etroit
            anchors.verticalCenter: parent.verticalCenter
            width: barre.plan.largeurMenuTri
            k: barre.k
            tri: barre.ctl.tri
            francais: barre.fr
            texteDePilule: barre.plan.pilules ? barre.plan.libelleTri : ""
            onChoisi: (v) => barre.ctl.choisirTri(v)
        }
    }
}
