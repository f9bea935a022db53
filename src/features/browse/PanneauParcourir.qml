import QtQuick
import Quelso

// The browse sheet's body: new releases and top 100, the catalogue's genres
// in a grid of 3, 2 or 1 columns, the whole catalogue and the unidentified
// works, then the provider's shelves. A row closes the sheet with its choice
// ({mode, genre?, catId?}); the sheet's owner then switches the grid.
//   PanneauParcourir { donnees: ctl.parcourir(); mode: ctl.mode; genre: ctl.genreChoisi; catId: ctl.catId }
FocusScope {
    id: panneau

    property var feuille: null
    // {genres: [{nom, compte?}], categories: [{id, nom}], total?, sansGenre?, avecSansGenre, titreRayons,
    //  premierFocus?}
    property var donnees: ({ genres: [], categories: [], titreRayons: "" })
    property string mode: "news"
    property string genre: ""
    property string catId: ""
    property bool francais: true
    property real k: 1

    function choisir(choix) {
        if (panneau.feuille)
            panneau.feuille.fermer(choix)
    }
    function premier(cle) {
        return panneau.donnees.premierFocus !== undefined && panneau.donnees.premierFocus === cle
    }

    objectName: "panneauParcourir"
    focus: true
    implicitHeight: 12 + 4 + 16 + corps.implicitHeight + 4 * k + 20

    Column {
        x: 20
        y: 12
        width: parent.width - 40
        height: parent.height - 12 - 20

        Poignee { width: parent.width }
        Item { width: 1; height: 16 }

        // 8 px inside the clip on each side: room for a focused row's zoom and ring.
        Flickable {
            id: defilement
            objectName: "defilementParcourir"
            x: -8
            width: parent.width + 16
            height: Math.max(0, parent.height - 4 - 16 - 4 * panneau.k)
            contentHeight: corps.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: corps
                x: 8
                width: defilement.width - 16

                LigneRayon {
                    objectName: "rayon:news"
                    width: parent.width
                    haute: true
                    k: panneau.k
                    libelle: L10n.messages.browseNewReleases
                    selectionnee: panneau.mode === "news"
                    autofocus: panneau.premier("news")
                    onTouchee: panneau.choisir({ mode: "news" })
                }
                Item { width: 1; height: 8 }
                LigneRayon {
                    objectName: "rayon:top100"
                    width: parent.width
                    haute: true
                    k: panneau.k
                    libelle: "Top 100"
                    selectionnee: panneau.mode === "top100"
                    autofocus: panneau.premier("top100")
                    onTouchee: panneau.choisir({ mode: "top100" })
                }
                Item { width: 1; height: 14 }
                Rectangle { width: parent.width; height: 1; color: "#2A2733" }
                Item { width: 1; height: 10 }

                TitreGroupe {
                    width: parent.width
                    k: panneau.k
                    texte: L10n.messages.browseCatalogueGenres
                }
                Item { width: 1; height: 4 }
                Grid {
                    id: grilleDesGenres
                    objectName: "grilleDesGenres"
                    readonly property var geo: ReglesDeLaBarre.grilleDesGenres(corps.width)
                    width: parent.width
                    columns: geo.colonnes
                    columnSpacing: 12
                    rowSpacing: 8
                    Repeater {
                        model: panneau.donnees.genres
                        LigneRayon {
                            required property var modelData
                            objectName: "rayon:genre:" + modelData.nom
                            width: grilleDesGenres.geo.largeurCellule
                            k: panneau.k
                            libelle: modelData.nom
                            compte: modelData.compte
                            selectionnee: panneau.mode === "genre" && modelData.nom === panneau.genre
                            autofocus: panneau.premier("genre:" + modelData.nom)
                            onTouchee: panneau.choisir({ mode: "genre", genre: modelData.nom })
                        }
                    }
                }

                Item { width: 1; height: 14 }
                Rectangle { width: parent.width; height: 1; color: "#2A2733" }
                Item { width: 1; height: 10 }

                LigneRayon {
                    objectName: "rayon:tout"
                    width: parent.width
                    haute: true
                    k: panneau.k
                    libelle: L10n.messages.browseWholeCatalogue
                    compte: panneau.donnees.total
                    selectionnee: panneau.mode === "tout"
                    autofocus: panneau.premier("tout")
                    onTouchee: panneau.choisir({ mode: "tout" })
                }
                Item { width: 1; height: 8; visible: rangeeSansGenre.visible }
                LigneRayon {
                    id: rangeeSansGenre
                    objectName: "rayon:sansGenre"
                    visible: panneau.donnees.avecSansGenre === true
                    width: parent.width
                    haute: true
                    k: panneau.k
                    libelle: L10n.messages.browseUnidentified
                    compte: panneau.donnees.sansGenre
                    selectionnee: panneau.mode === "sansGenre"
                    onTouchee: panneau.choisir({ mode: "sansGenre" })
                }
                Item { width: 1; height: 14 }
                Rectangle { width: parent.width; height: 1; color: "#2A2733" }
                Item { width: 1; height: 10 }

                TitreGroupe {
                    objectName: "titreDesRayons"
                    width: parent.width
                    k: panneau.k
                    texte: panneau.donnees.titreRayons
                }
                Item { width: 1; height: 6 }
                Repeater {
                    model: panneau.donnees.categories
                    Column {
                        id: rayonDeCategorie
                        required property var modelData
                        width: corps.width
                        LigneRayon {
                            objectName: "rayon:categorie:" + rayonDeCategorie.modelData.id
                            width: parent.width
                            haute: true
                            k: panneau.k
                            libelle: rayonDeCategorie.modelData.nom
                            selectionnee: panneau.mode === "category" && rayonDeCategorie.modelData.id === panneau.catId
                            onTouchee: panneau.choisir({ mode: "category", catId: rayonDeCategorie.modelData.id })
                        }
                        Item { width: 1; height: 8 }
                    }
                }
            }
        }
        Item { width: 1; height: 4 * panneau.k }
    }
}
