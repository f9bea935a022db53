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
        id: etat
        objectName: "etatDeLAccueil"
        page: page
    }

    GuetteurDeRoute {
        anchors.fill: parent
        onRouteSignalee: (presente, courante) => etat.surRoute(presente, courante)

        MarqueImage { nom: "Accueil" }

        Loader {
            id: corps
            objectName: "corpsDeLAccueil"
            anchors.fill: parent
            focus: true
            sourceComponent: etat.forme === HomePageState.Arrivee ? arrivee
                           : etat.forme === HomePageState.TelevisionSeule ? television
                           : etat.forme === HomePageState.Normale ? normale : null
        }
    }

    Component {
        id: arrivee
        AccueilEnArrivee {}
    }

    Component {
        id: television
        TvOnlyHome { etat: etat; focus: true }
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
                    visible: etat.aLaUne.titre !== undefined
                    height: visible ? 280 : 0
                    film: etat.aLaUne
                    jouer: function() { etat.jouerALaUne() }
                    ouvrir: function() { etat.ouvrirALaUne() }
                }
            }
        }
    }
}
