import QtQuick
import Quelso

// The home of a catalogue with nothing to show: no source yet, or a source
// whose catalogue came back empty. Its button opens the settings through the
// router (a kids profile meets the parental proof there).
Item {
    id: vide

    property var etat: null
    readonly property bool sources: etat ? etat.aDesSources : false
    readonly property bool fr: L10n.francais

    objectName: "accueilVide"

    EmptyState {
        objectName: "etatVide"
        anchors.fill: parent
        anchors.topMargin: TorvChromeSysteme.hautDePage
        icone: vide.sources ? "cloud_off" : "movie_filter"
        titre: vide.sources ? L10n.messages.homeYourProviderReturnedNothing
                            : L10n.messages.homeEmptyLibrary
        texte: vide.sources
               ? L10n.messages.homeYourSourceIsSavedBut
               : L10n.messages.homeImportASourceInSettings
        bouton: Component {
            TorvDarkPillButton {
                objectName: "ouvrirLesReglages"
                icone: "settings"
                mot: vide.sources ? L10n.messages.homeOpenSettingsSources
                                  : L10n.messages.homeOpenSettings
                forcerMot: true
                action: function() { TorvRouteur.go("/settings") }
            }
        }
    }
}
