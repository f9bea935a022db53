import QtQuick
import Quelso

// Asks for one of the accepted codes: closes with true once one is confirmed;
// a wrong code says so and clears the field. After a few wrong codes tries
// wait, and the line under the field says how long.
TorvFenetre {
    id: pave

    property var demande: null
    property string erreur

    property var champ: null

    function verifier() {
        if (!demande || !champ)
            return
        const issue = demande.essayer(champ.texte)
        if (issue === "ok") {
            if (dialogue)
                dialogue.fermer(true)
            return
        }
        erreur = issue === "faux" ? L10n.messages.parentalWrongCode : ""
        champ.vider()
    }
    objectName: "paveCode"
    largeurMax: 560
    titre: demande ? demande.titre : ""
    corpsPerso: Component {
        ChampCode {
            objectName: "champDuPave"
            focus: true
            erreur: pave.demande && pave.demande.attente !== "" ? pave.demande.attente : pave.erreur
            onSoumis: pave.verifier()
            Component.onCompleted: pave.champ = this
        }
    }
    actions: [
        { texte: L10n.messages.commonCancel, valeur: false },
        { texte: L10n.messages.parentalConfirm, plein: true, agir: verifier }
    ]
}
