import QtQuick
import Quelso

// Asks before a profile is deleted; "Annuler" has the focus first.
TorvFenetre {
    property string nom
    readonly property bool fr: L10n.francais

    objectName: "confirmationDeSuppression"
    largeurMax: 560
    titre: L10n.messages.profilesDeleteNamed(nom)
    corps: L10n.messages.profilesTheirProgressAndListWill
    actions: [
        { texte: L10n.messages.commonCancel, valeur: false, premier: true },
        { texte: L10n.messages.profilesDelete, valeur: true, couleur: "#FF5C5C" }
    ]
}
