import QtQuick
import Quelso

// The page of the route "/": a kept-alive tab whose state chooses the snapshot
// to show, then the television-only home, the empty state or the normal home.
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
                           : etatDeLaPage.forme === HomePageState.Normale ? normale
                           : etatDeLaPage.forme === HomePageState.Vide ? vide : null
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
        AccueilNormal { etat: etatDeLaPage }
    }

    Component {
        id: vide
        AccueilVide { etat: etatDeLaPage }
    }
}
