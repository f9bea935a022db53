import QtQuick
import Quelso

// The page of the route "/": a kept-alive tab whose state chooses the snapshot
// to show. Until the composed home exists, a snapshot with films or series
// shows its featured banner alone.
Item {
    id: page

    property string ecran
    property var etatDeRoute

    HomePageState {
        id: etatDeLaPage
        objectName: "etatDeLAccueil"
        page: page
    }

    GuetteurDeRoute {
        anchors.fill: parent
        onRouteSignalee: (presente, courante) => etatDeLaPage.surRoute(presente, courante)

        MarqueImage { nom: "Accueil" }

        Loader {
            id: corps
            objectName: "corpsDeLAccueil"
            anchors.fill: parent
            focus: true
            sourceComponent: etatDeLaPage.forme === HomePageState.Arrivee ? arrivee
                           : etatDeLaPage.forme === HomePageState.TelevisionSeule ? television
                           : etatDeLaPage.forme === HomePageState.Normale ? normale : null
        }
    }

    Component {
        id: arrivee
        AccueilEnArrivee {}
    }

    Component {
        id: television
        TvOnlyHome { etat: etatDeLaPage; focus: true }
    }

    Component {
        id: normale
        Flickable {
            objectName: "accueilNormal"
            contentWidth: width
            contentHeight: colonne.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: colonne
                width: parent.width
                Item { width: 1; height: Theme.topInset(TorvSalon.facteur, false, 0) }
                FeaturedBanner {
                    x: Theme.page(Window.width > 0 ? Window.width : width)
                    width: colonne.width - 2 * x
                    visible: etatDeLaPage.aLaUne.titre !== undefined
                    height: visible ? 280 : 0
                    film: etatDeLaPage.aLaUne
                    jouer: function() { etatDeLaPage.jouerALaUne() }
                    ouvrir: function() { etatDeLaPage.ouvrirALaUne() }
                }
            }
        }
    }
}
