import QtQuick
import Quelso

// The dialog window: a title, a body and a row of actions on the canvas
// colour, at least 280 and at most `largeurMax` wide. Each action closes the
// dialog with its value; the one marked `premier` has the focus first.
//   actions: [{ texte: "Annuler", valeur: false, premier: true },
//             { texte: "Quitter", valeur: true, plein: true }]
FocusScope {
    id: fenetre

    property string titre
    property string corps
    property var actions: []
    property real largeurMax: 560
    property real marge: 24
    property var dialogue: null

    readonly property real k: TorvSalon.facteur

    focus: true
    implicitWidth: Math.max(280, Math.min(largeurMax, Math.max(titreTexte.implicitWidth, corpsTexte.implicitWidth,
                                                               rangee.implicitWidth) + 2 * marge))
    implicitHeight: colonne.implicitHeight + 2 * marge

    Rectangle {
        anchors.fill: parent
        radius: TorvStyles.dialogueRayon
        color: TorvPalette.toile
        border.width: 1
        border.color: TorvPalette.filet
    }

    Column {
        id: colonne
        x: fenetre.marge
        y: fenetre.marge
        width: fenetre.width - 2 * fenetre.marge

        Text {
            id: titreTexte
            objectName: "titre"
            width: parent.width
            text: fenetre.titre
            visible: text !== ""
            wrapMode: Text.Wrap
            font.family: "Outfit"
            font.pixelSize: 22 * fenetre.k
            font.weight: Font.Medium
            color: TorvPalette.texte
        }
        Item {
            width: 1
            height: fenetre.titre !== "" && fenetre.corps !== "" ? 12 : 0
        }
        Text {
            id: corpsTexte
            objectName: "corps"
            width: parent.width
            text: fenetre.corps
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font.family: "Outfit"
            font.pixelSize: 15 * fenetre.k
            color: TorvPalette.texteDoux
        }
        Item {
            width: 1
            height: fenetre.actions.length > 0 ? 22 : 0
        }
        Item {
            width: parent.width
            height: rangee.implicitHeight

            Row {
                id: rangee
                anchors.right: parent.right
                spacing: 8

                Repeater {
                    model: fenetre.actions

                    TorvFocusable {
                        id: action
                        objectName: "action" + index
                        autofocus: modelData.premier === true
                        rayon: height / 2
                        onActive: if (fenetre.dialogue) fenetre.dialogue.fermer(modelData.valeur)

                        Rectangle {
                            implicitWidth: libelle.implicitWidth + 2 * (modelData.plein ? TorvStyles.boutonPleinMarge : 16)
                            implicitHeight: TorvStyles.boutonHauteurMin
                            radius: height / 2
                            color: modelData.plein ? TorvPalette.texte
                                   : zone.pressed || zone.containsMouse
                                     ? Theme.calque(TorvPalette.texteSecondaire, false, zone.pressed, zone.containsMouse)
                                     : "transparent"

                            Text {
                                id: libelle
                                anchors.centerIn: parent
                                text: modelData.texte
                                font.family: "Outfit"
                                font.pixelSize: modelData.plein ? TorvStyles.boutonTexte : TorvStyles.boutonTexteTexte
                                font.weight: modelData.plein ? Font.DemiBold : Font.Medium
                                color: modelData.plein ? TorvPalette.page : TorvPalette.texteDoux
                            }

                            MouseArea {
                                id: zone
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: if (fenetre.dialogue) fenetre.dialogue.fermer(modelData.valeur)
                            }
                        }
                    }
                }
            }
        }
    }
}
