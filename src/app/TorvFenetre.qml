import QtQuick
import QtQuick.Layouts
import Quelso

// The dialog window on frosted glass (corners 20, tint of the canvas): a
// title, a body and a wrapping row of actions at the end, at least 280 and
// at most `largeurMax` wide; or custom content alone. Each action closes the
// dialog with its value; the one marked `premier` has the focus first. On a
// television or in remote mode, the first element takes the focus when no
// element has it after the first frame; with the mouse nothing is focused.
//   actions: [{ texte: "Annuler", valeur: false, premier: true },
//             { texte: "Quitter", valeur: true, plein: true }]
// An action with `agir` (a function) runs it instead of closing; `couleur`
// tints a text action (red for a destructive one); one with `actif: false`
// (or a function answering false) shows dimmed and does nothing.
FocusScope {
    id: fenetre

    property string titre
    property string corps
    property var actions: []
    property bool corpsDefilant: false
    property Component contenuPerso: null
    // A body of its own under the title, in place of the body text.
    property Component corpsPerso: null
    property real largeurMax: 560
    property real marge: contenuPerso ? 0 : 24
    property int pose: PoseDuVerre.modale
    // The gap kept to the window's edges, horizontal and vertical: the
    // dialog's default (40, 24) unless given (the player's choice panel: 24, 40).
    property size retrait: Qt.size(40, 24)
    property var dialogue: null

    readonly property real k: TorvSalon.facteur
    // The actions' width on one line, measured rather than read from the
    // wrapping row (whose width follows the window's).
    readonly property real largeurDesActions: {
        let somme = 0
        for (let i = 0; i < actions.length; ++i) {
            const a = actions[i]
            somme += MesureTexte.mesurer(a.texte, "Outfit", a.plein ? TorvStyles.boutonTexte : TorvStyles.boutonTexteTexte,
                                         a.plein ? Font.DemiBold : Font.Medium)
                     + 2 * (a.plein ? TorvStyles.boutonPleinMarge : 16) + 6 + (i > 0 ? 8 : 0)
        }
        return somme
    }
    // What a scrolling body may take: the room of the dialog that shows the
    // window, less the margins, the title and the actions with their gaps.
    readonly property real hauteurPourLeCorps: {
        if (!dialogue || dialogue.hauteurDisponible === undefined)
            return Infinity
        return dialogue.hauteurDisponible - 2 * marge
               - (titre !== "" ? titreTexte.implicitHeight + (corps !== "" ? 12 : 0) : 0)
               - (actions.length > 0 ? 22 + rangee.implicitHeight : 0)
    }
    readonly property var styleTitre: TorvCouches.styleDuTitre(fenetre)
    readonly property var styleCorps: TorvCouches.styleDuCorps(fenetre)

    function estActive(action) {
        return typeof action.actif === "function" ? action.actif() : action.actif !== false
    }

    function agir(action) {
        if (!estActive(action))
            return
        if (action.agir)
            action.agir()
        else if (dialogue)
            dialogue.fermer(action.valeur)
    }

    focus: true
    implicitWidth: Math.max(280, Math.min(largeurMax,
                                          (contenuPerso ? perso.implicitWidth
                                                        : Math.max(titreTexte.implicitWidth, corpsTexte.implicitWidth, corpsAMoi.implicitWidth,
                                                                   largeurDesActions)) + 2 * marge))
    implicitHeight: (contenuPerso ? perso.implicitHeight : colonne.implicitHeight) + 2 * marge

    VerreGivre {
        objectName: "verreDeFenetre"
        anchors.fill: parent
        rayon: 20
        pose: fenetre.pose
        opacite: 1
    }

    Loader {
        id: perso
        x: fenetre.marge
        y: fenetre.marge
        width: fenetre.width - 2 * fenetre.marge
        height: fenetre.height - 2 * fenetre.marge
        active: fenetre.contenuPerso !== null
        sourceComponent: fenetre.contenuPerso
        focus: active
    }

    Column {
        id: colonne
        visible: !fenetre.contenuPerso
        x: fenetre.marge
        y: fenetre.marge
        width: fenetre.width - 2 * fenetre.marge

        Text {
            id: titreTexte
            objectName: "titre"
            width: parent.width
            textFormat: Text.PlainText
            text: fenetre.titre
            visible: text !== ""
            wrapMode: Text.Wrap
            font: fenetre.styleTitre.police
            color: fenetre.styleTitre.couleur
        }
        Item {
            width: 1
            height: fenetre.titre !== "" && (fenetre.corps !== "" || fenetre.corpsPerso) ? 12 : 0
        }
        Loader {
            id: corpsAMoi
            width: parent.width
            active: fenetre.corpsPerso !== null
            visible: active
            sourceComponent: fenetre.corpsPerso
            focus: active
        }
        Flickable {
            visible: !fenetre.corpsPerso
            width: parent.width
            // A scrolling body takes the height the dialog has left.
            height: fenetre.corpsDefilant ? Math.max(0, Math.min(corpsTexte.implicitHeight, fenetre.hauteurPourLeCorps))
                                          : corpsTexte.implicitHeight
            contentHeight: corpsTexte.implicitHeight
            interactive: fenetre.corpsDefilant && contentHeight > height
            clip: fenetre.corpsDefilant
            TorvFenetreDefilement.suivre: fenetre.corpsDefilant

            Text {
                id: corpsTexte
                objectName: "corps"
                width: parent.width
                textFormat: Text.PlainText
                text: fenetre.corps
                wrapMode: Text.Wrap
                lineHeight: fenetre.styleCorps.hauteurLigne
                font: fenetre.styleCorps.police
                color: fenetre.styleCorps.couleur
            }
        }
        Item {
            width: 1
            height: fenetre.actions.length > 0 ? 22 : 0
        }
        Flow {
            id: rangee
            objectName: "actions"
            width: parent.width
            spacing: 8
            layoutDirection: Qt.RightToLeft
            visible: fenetre.actions.length > 0

            // Laid right to left: the last action first, so that they read in order.
            Repeater {
                model: fenetre.actions.slice().reverse()

                TorvFocusable {
                    id: action
                    required property var modelData
                    required property int index
                    readonly property int rang: fenetre.actions.length - 1 - index
                    objectName: "action" + rang
                    autofocus: modelData.premier === true
                    peutFocaliser: fenetre.estActive(modelData)
                    opacity: peutFocaliser ? 1 : 0.4
                    rayon: height / 2
                    onActive: fenetre.agir(modelData)

                    Rectangle {
                        implicitWidth: libelle.implicitWidth + 2 * (action.modelData.plein ? TorvStyles.boutonPleinMarge : 16)
                        implicitHeight: TorvStyles.boutonHauteurMin
                        radius: height / 2
                        color: action.modelData.plein ? TorvPalette.texte
                               : zone.pressed || zone.containsMouse
                                 ? Theme.calque(TorvPalette.texteSecondaire, false, zone.pressed, zone.containsMouse)
                                 : "transparent"

                        Text {
                            id: libelle
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: action.modelData.texte
                            font.family: "Outfit"
                            font.pixelSize: action.modelData.plein ? TorvStyles.boutonTexte : TorvStyles.boutonTexteTexte
                            font.weight: action.modelData.plein ? Font.DemiBold : Font.Medium
                            color: action.modelData.plein ? TorvPalette.page : (action.modelData.couleur || "#D9D5E3")
                        }

                        MouseArea {
                            id: zone
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: fenetre.agir(action.modelData)
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: TorvCouches.premierePriseALaTelecommande(fenetre)
}
