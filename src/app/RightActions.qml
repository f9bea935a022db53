import QtQuick
import Quelso

// Search, the news bell and settings, side by side.
Row {
    id: actions

    readonly property string emplacement: TorvRouteur.chemin

    CircleAction {
        icone: QuelsoIcons.iconeRecherche
        label: L10n.messages.commonSearch
        actif: actions.emplacement.startsWith("/search")
        declencher: function() { TorvNav.allerALaRecherche(actions) }
    }
    Cloche {
        objectName: "torv-chrome-cloche"
    }
    CircleAction {
        icone: QuelsoIcons.iconeReglages
        label: L10n.messages.commonSettings
        actif: actions.emplacement.startsWith("/settings")
        // Through the router, so that a kids profile's parental proof applies.
        declencher: function() { TorvNav.allerEtRendreLaMain(actions, "/settings") }
    }
}
