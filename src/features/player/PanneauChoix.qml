import QtQuick
import Quelso

// A dialog window with one list of choices under section headers, walked by
// the ordinary focus. The first current choice has the focus first; a list
// with nothing to choose still offers "Fermer" / "Close".
//   PanneauChoix { titre: "Apparence des sous-titres"; sections: ({ 0: "Taille" })
//                  choix: [{ libelle: "Petite", actif: false, action: function() {…} }, …] }
TorvFenetre {
    id: panneau

    property string titre
    // [{ libelle, actif, action, note, cle }]; `cle` names a choice across rebuilds.
    property var choix: []
    // { index of a choice: header drawn above it }
    property var sections: ({})
    // The choice that keeps the focus when the list is rebuilt.
    property string cleRetenue

    readonly property real f: TorvSalon.facteur
    readonly property var lignes: {
        const l = choix.slice()
        if (!l.some(c => c.note !== true))
            l.push({ libelle: L10n.messages.commonClose, actif: false, note: false, cle: "fermer",
                     action: function() { if (panneau.dialogue) panneau.dialogue.fermer(undefined) } })
        return l
    }
    readonly property int initiale: {
        let premier = -1
        for (let i = 0; i < lignes.length; ++i) {
            if (lignes[i].note === true)
                continue
            if (lignes[i].actif === true)
                return i
            if (premier < 0)
                premier = i
        }
        return premier
    }
    // The room the dialog leaves the panel, inside 24 from the sides and 40 from the top and bottom.
    readonly property real hauteurDisponible: dialogue && dialogue.hauteurDisponible !== undefined
                                              ? dialogue.hauteurDisponible : Infinity

    largeurMax: 420 * f
    retrait: Qt.size(24, 40)
    pose: PoseDuVerre.video
    contenuPerso: Component {
        Item {
            implicitWidth: 420 * panneau.f
            implicitHeight: entete.height + defile.height + 14 * panneau.f

          Column {
            anchors.fill: parent

            Item {
                id: entete
                width: parent.width
                height: 20 * panneau.f + titreTexte.height + 8 * panneau.f

                Text {
                    id: titreTexte
                    objectName: "titre"
                    x: 20 * panneau.f
                    y: 20 * panneau.f
                    width: parent.width - 40 * panneau.f
                    textFormat: Text.PlainText
                    text: panneau.titre
                    elide: Text.ElideRight
                    font: panneau.styleTitre.police
                    color: panneau.styleTitre.couleur
                }
            }

            Flickable {
                id: defile
                objectName: "choix"
                x: 14 * panneau.f
                width: parent.width - 28 * panneau.f
                height: Math.min(liste.implicitHeight,
                                 Math.max(52 * panneau.f, panneau.hauteurDisponible - entete.height - 14 * panneau.f))
                contentHeight: liste.implicitHeight
                clip: contentHeight > height
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                TorvFenetreDefilement.suivre: true

                Column {
                    id: liste
                    width: defile.width

                    Repeater {
                        model: panneau.lignes

                        Column {
                            id: bloc
                            required property var modelData
                            required property int index
                            readonly property string entete: panneau.sections[index] !== undefined
                                                             ? panneau.sections[index] : ""
                            width: liste.width

                            Item {
                                visible: bloc.entete !== ""
                                width: 1
                                height: 10 * panneau.f
                            }
                            Text {
                                objectName: "section"
                                visible: bloc.entete !== ""
                                x: 12 * panneau.f
                                textFormat: Text.PlainText
                                text: bloc.entete.toUpperCase()
                                font: TorvSalon.kicker.police
                                color: TorvSalon.kicker.couleur
                            }
                            Item {
                                visible: bloc.entete !== ""
                                width: 1
                                height: 6 * panneau.f
                            }
                            LigneChoix {
                                id: ligne
                                objectName: "choix" + bloc.index
                                width: liste.width
                                f: panneau.f
                                libelle: bloc.modelData.libelle
                                actif: bloc.modelData.actif === true
                                note: bloc.modelData.note === true
                                action: bloc.modelData.action
                                initiale: panneau.cleRetenue !== "" ? bloc.modelData.cle === panneau.cleRetenue
                                                                    : bloc.index === panneau.initiale
                                Component.onCompleted: {
                                    // After a rebuild the chosen line takes the focus back.
                                    if (panneau.cleRetenue !== "" && bloc.modelData.cle === panneau.cleRetenue)
                                        Qt.callLater(function() { ligne.focusable.forceActiveFocus() })
                                }
                            }
                        }
                    }
                }
            }
        }
          }
    }
}
