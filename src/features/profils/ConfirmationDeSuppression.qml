import QtQuick
import Quelso

// Asks before a profile is deleted; "Annuler" has the focus first.
TorvFenetre {
    property string nom
    readonly property bool fr: L10n.francais

    objectName: "confirmationDeSuppression"
    largeurMax: 560
    titre: fr ? "Supprimer « " + nom + " » ?" : "Delete \u201C" + nom + "\u201D?"
    corps: fr ? "Sa progression et sa liste seront effacées." : "Their progress and list will be erased."
    actions: [
        { texte: fr ? "Annuler" : "Cancel", valeur: false, premier: true },
        { texte: fr ? "Supprimer" : "Delete", valeur: true, couleur: "#FF5C5C" }
    ]
}
