import QtQuick
import Quelso

// Asks for one of the accepted codes: closes with true once one is confirmed;
// a wrong code says so and clears the field, for as many tries as wanted.
TorvFenetre {
    id: pave

    property var demande: null
    property string erreur

    property var champ: null

    function verifier() {
        if (!demande || !champ)
            return
        if (demande.verifier(champ.texte)) {
            if (dialogue)
                dialogue.fermer(true)
            return
        }
        erreur = L10n.messages.parentalWrongCode
        champ.vider()
    }
    objectName: "paveCode"
    largeurMax: 560
    titre: demande ? demande.titre : ""
    corpsPerso: Component {
        ChampCode {
            objectName: "champDuPave"
            focus: true
            erreur: pave.erreur
            onSoumis: pave.verifier()
            Component.onCompleted: pave.champ = this
        }
    }
    actions: [
        { texte: L10n.messages.commonCancel, valeur: false },
        { texte: L10n.messages.parentalConfirm, plein: true, agir: verifier }
    ]
}
