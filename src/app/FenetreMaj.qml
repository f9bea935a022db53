import QtQuick
import Quelso

// The offer of an available update: the versions, the notes, and after a
// failed opening the address to copy; skip, later (close) and update (retry).
TorvFenetre {
    id: maj

    property var etat: null
    readonly property bool echec: etat ? etat.echec : false

    objectName: "fenetreMaj"
    titre: L10n.messages.updateTitle
    corpsDefilant: true
    largeurMax: 560
    marge: 24
    pose: PoseDuVerre.modale
    corpsPerso: Column {
        readonly property real k: TorvSalon.facteur
        width: maj.width - 2 * maj.marge
        // Nothing here takes the keys: the first focus goes to the update button.
        Component.onCompleted: if (parent) parent.focus = false
        Text {
            objectName: "phraseDesVersions"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: maj.styleCorps.police
            color: "#A9A3B8"
            text: !maj.etat ? "" : L10n.messages.updateAvailableBody(maj.etat.version, maj.etat.versionCourante)
        }
        Item { width: 1; height: 14 * parent.k; visible: notesTexte.visible }
        Text {
            id: notesTexte
            objectName: "notes"
            visible: maj.etat !== null && maj.etat.aDesNotes
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.family: "Outfit"
            font.pixelSize: 13.5 * parent.k
            color: "#F4F2F8"
            text: maj.etat ? maj.etat.notes : ""
        }
        Item { width: 1; height: 14 * parent.k; visible: maj.echec }
        Text {
            objectName: "aideEchec"
            visible: maj.echec
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.family: "Outfit"
            font.pixelSize: 13.5 * parent.k
            color: "#F4F2F8"
            text: L10n.messages.updateCannotStart
        }
        Item { width: 1; height: 6 * parent.k; visible: maj.echec }
        TextEdit {
            objectName: "adresse"
            visible: maj.echec
            width: parent.width
            readOnly: true
            selectByMouse: true
            persistentSelection: true
            wrapMode: TextEdit.WrapAnywhere
            textFormat: TextEdit.PlainText
            font.family: "Outfit"
            font.pixelSize: 13.5 * parent.k
            color: "#F4F2F8"
            selectionColor: "#5A4A8A"
            text: maj.etat ? maj.etat.adresse : ""
        }
    }
    actions: [
        { texte: L10n.messages.updateSkipVersion,
          agir: function() { maj.etat.ignorer(); maj.dialogue.fermer("ignorer") } },
        { texte: maj.echec ? L10n.messages.commonClose : L10n.messages.updateLater,
          valeur: "plusTard" },
        { texte: maj.echec ? L10n.messages.commonRetry : L10n.messages.updateAction,
          plein: true, premier: true,
          agir: function() { if (maj.etat.ouvrirLeNavigateur() && maj.dialogue) maj.dialogue.fermer("ouvert") } }
    ]
}
