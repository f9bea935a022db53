import QtQuick
import Quelso

// Asks for a new code: closes with four digits, or with the empty text to
// remove the code; one to three digits are refused and kept.
TorvFenetre {
    id: nouveau

    property var demande: null
    property string erreur
    property var champ: null

    function valider() {
        if (!champ)
            return
        const texte = champ.texte
        if (texte.length === 0 || texte.length === 4) {
            if (dialogue)
                dialogue.fermer(texte)
            return
        }
        erreur = L10n.messages.parentalCodeLength
    }

    objectName: "nouveauCode"
    largeurMax: 560
    titre: demande ? demande.titre : ""
    corpsPerso: Component {
        ChampCode {
            objectName: "champDuNouveau"
            focus: true
            erreur: nouveau.erreur
            guide: L10n.messages.parentalNewCodeHint
            onSoumis: nouveau.valider()
            Component.onCompleted: nouveau.champ = this
        }
    }
    actions: [
        { texte: L10n.messages.commonCancel, valeur: null },
        { texte: L10n.messages.parentalSave, plein: true, agir: valider }
    ]
}
