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
        titre: vide.sources ? (vide.fr ? "Le fournisseur n'a rien renvoyé" : "Your provider returned nothing")
                            : (vide.fr ? "Catalogue vide" : "Empty library")
        texte: vide.sources
               ? (vide.fr ? "Votre source est bien enregistrée, mais son catalogue est revenu vide : abonnement expiré ou incident chez le fournisseur. Rien n'a été perdu — ouvrez Réglages › Sources et lancez « Actualiser »."
                          : "Your source is saved, but its catalogue came back empty: expired subscription or an outage on the provider's side. Nothing was lost — open Settings › Sources and tap “Refresh”.")
               : (vide.fr ? "Importez une source dans les réglages pour remplir votre bibliothèque."
                          : "Import a source in Settings to fill your library.")
        bouton: Component {
            TorvDarkPillButton {
                objectName: "ouvrirLesReglages"
                icone: "settings"
                mot: vide.sources ? (vide.fr ? "Ouvrir Réglages › Sources" : "Open Settings › Sources")
                                  : (vide.fr ? "Ouvrir les réglages" : "Open Settings")
                forcerMot: true
                action: function() { TorvRouteur.go("/settings") }
            }
        }
    }
}
