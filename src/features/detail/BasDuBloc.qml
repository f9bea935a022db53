import QtQuick
import Quelso

// The lower block of a record page's hero: metadata line, synopsis and the
// action lines packed by the row plan, then the resume line (or a spacer of
// the same height, so the block never jumps), where a download of the title
// shows its progress. Compact metrics centre it all.
// Left and Right walk every button of every line in reading order.
Item {
    id: bas

    property var cotes: KitDeFiche.cotesConstantes()
    property Item ligneMeta: null
    property Item resume: null
    // One element per place of the plan, in its order (RangVide for none).
    property list<Item> boutons
    property var plan: ({ lignes: [], places: [], largeurs: {}, ecart: 0, largeurUtile: 0 })
    property real lectureMax: Infinity
    property var fraction: undefined
    property string libelleReprise
    // The title's download; no text when there is none.
    property telechargementDeFiche telechargement

    readonly property real s: cotes.echelle
    readonly property real hauteurDuRang: KitDeFiche.hauteurDuRang(cotes)

    function boutonDe(place) {
        const i = bas.plan.places.indexOf(place)
        if (i < 0 || i >= bas.boutons.length)
            return null
        return bas.boutons[i]
    }

    // The play button is never wider than the plan leaves it. Bound once per
    // button rather than through a Binding element, whose condition would be
    // evaluated again by the width it sets (a binding loop).
    readonly property Item boutonDeLecture: boutonDe("lecture")
    function borner(bouton) {
        if (bouton && ("largeurMax" in bouton))
            bouton.largeurMax = Qt.binding(() => bas.lectureMax)
    }
    onBoutonDeLectureChanged: borner(boutonDeLecture)
    Component.onCompleted: borner(boutonDeLecture)

    implicitWidth: cotes.largeurUtile
    implicitHeight: colonne.implicitHeight

    Column {
        id: colonne
        width: parent.width
        readonly property bool compacte: bas.cotes.compacte

        Item { width: 1; height: 14 * bas.s }
        Item {
            id: meta
            width: colonne.compacte ? bas.cotes.largeurUtile : bas.cotes.colonne
            height: bas.ligneMeta ? bas.ligneMeta.implicitHeight : 0
            Component.onCompleted: if (bas.ligneMeta) { bas.ligneMeta.parent = meta; bas.ligneMeta.width = Qt.binding(() => meta.width) }
        }
        Item { width: 1; height: (colonne.compacte ? 18 : 14) * bas.s }
        Item {
            id: synopsis
            visible: !colonne.compacte
            width: bas.cotes.colonne
            height: visible && bas.resume ? bas.resume.implicitHeight : 0
            // Placed as soon as the metrics leave the compact form, which a
            // page still without its width starts in.
            function placer() {
                if (bas.resume && !colonne.compacte && bas.resume.parent !== synopsis) {
                    bas.resume.parent = synopsis
                    bas.resume.width = Qt.binding(() => synopsis.width)
                }
            }
            Component.onCompleted: placer()
            Connections {
                target: colonne
                function onCompacteChanged() { synopsis.placer() }
            }
        }
        Item { visible: !colonne.compacte; width: 1; height: 18 * bas.s }

        // The focus group of the actions: never focused itself.
        Item {
            id: groupe
            objectName: "groupeDesActions"
            width: bas.cotes.largeurUtile
            height: actions.implicitHeight
            Keys.onPressed: (evenement) => {
                if (evenement.key === Qt.Key_Right || evenement.key === Qt.Key_Left)
                    evenement.accepted = KitDeFiche.dansLOrdreDuRang(groupe, evenement.key)
            }

            Column {
                id: actions
                width: parent.width
                spacing: 0

                Repeater {
                    model: colonne.compacte ? 0 : bas.plan.lignes.length
                    Column {
                        id: rangDuBas
                        required property int index
                        Item { visible: rangDuBas.index > 0; width: 1; height: KitDeFiche.ecartDuRang(bas.cotes) }
                        Row {
                            objectName: "ligne" + rangDuBas.index
                            height: bas.hauteurDuRang
                            Repeater {
                                model: bas.plan.lignes[index]
                                EmplacementDuRang {
                                    required property int index
                                    required property string modelData
                                    anchors.verticalCenter: parent.verticalCenter
                                    cotes: bas.cotes
                                    element: bas.boutonDe(modelData)
                                    dernier: index === bas.plan.lignes[parent.parent.index].length - 1
                                }
                            }
                        }
                    }
                }

                RangeeAuCentre {
                    visible: colonne.compacte
                    objectName: "rangeeCompacte0"
                    width: parent.width
                    height: visible ? bas.hauteurDuRang : 0
                    cotes: bas.cotes
                    plan: bas.plan
                    ligne: colonne.compacte && bas.plan.lignes.length > 0 ? bas.plan.lignes[0] : []
                    elementDe: bas.boutonDe
                }
                Item { visible: colonne.compacte; width: 1; height: 8 * bas.s }
                Item {
                    // The resume line (drawn by the metadata pieces) or its spacer.
                    objectName: "trait"
                    visible: colonne.compacte
                    width: parent.width
                    height: KitDeFiche.hauteurDuSurtitre(bas.cotes)
                    LigneDeTelechargement {
                        visible: colonne.compacte
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, parent.width)
                        height: parent.height
                    }
                }
                Item { visible: colonne.compacte && bas.plan.lignes.length > 1; width: 1; height: 8 * bas.s }
                RangeeAuCentre {
                    visible: colonne.compacte && bas.plan.lignes.length > 1
                    objectName: "rangeeCompacte1"
                    width: parent.width
                    height: visible ? bas.hauteurDuRang : 0
                    cotes: bas.cotes
                    plan: bas.plan
                    ligne: colonne.compacte && bas.plan.lignes.length > 1 ? bas.plan.lignes[1] : []
                    elementDe: bas.boutonDe
                }
            }
        }

        Item { visible: !colonne.compacte; width: 1; height: 8 * bas.s }
        Item {
            objectName: "traitRegulier"
            visible: !colonne.compacte
            width: bas.cotes.colonne
            height: KitDeFiche.hauteurDuSurtitre(bas.cotes)
            LigneDeTelechargement {
                visible: !colonne.compacte
                width: Math.min(implicitWidth, parent.width)
                height: parent.height
            }
        }
        Item { visible: colonne.compacte; width: 1; height: 14 * bas.s }
        Item {
            id: synopsisCompact
            visible: colonne.compacte
            width: bas.cotes.largeurUtile
            height: visible && bas.resume ? bas.resume.implicitHeight : 0
            Component.onCompleted: if (bas.resume && colonne.compacte) { bas.resume.parent = synopsisCompact; bas.resume.width = Qt.binding(() => synopsisCompact.width) }
        }
    }

    // A download icon, a short line at the download's progress (grey and
    // empty while the size is unknown) and the status text, in one line.
    component LigneDeTelechargement: Item {
        id: ligne
        readonly property telechargementDeFiche d: bas.telechargement
        readonly property bool presente: d.texte !== ""
        readonly property bool avecTrait: presente && !d.erreur && !d.fini
        // Named only where it is shown (the regular or the compact slot).
        objectName: presente && visible ? "ligneDeTelechargement" : ""
        implicitWidth: presente ? texteDl.x + Math.ceil(texteDl.implicitWidth) : 0
        opacity: presente ? 1 : 0
        IconeRonde {
            id: iconeDl
            anchors.verticalCenter: parent.verticalCenter
            nom: ligne.d.erreur ? "error" : ligne.d.fini ? "download_done" : "downloading"
            taille: 14 * bas.s
            couleur: ligne.d.erreur ? "#FF5C5C" : "#A9A3B8"
        }
        TorvTraitProgression {
            id: traitDl
            objectName: ligne.visible ? "traitDuTelechargement" : ""
            visible: ligne.avecTrait
            x: iconeDl.width + 8 * bas.s
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? 96 * bas.s : 0
            height: 2
            // Grey and empty while the size is unknown.
            fraction: Math.max(0, ligne.d.fraction)
            remplissage: ligne.d.fraction < 0 ? "#8C8699" : "#9B7BFF"
        }
        Text {
            id: texteDl
            objectName: ligne.visible ? "texteDuTelechargement" : ""
            x: traitDl.x + (traitDl.visible ? traitDl.width + 8 * bas.s : 0)
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, ligne.width - x))
            textFormat: Text.PlainText
            text: ligne.d.texte || ""
            color: ligne.d.erreur ? "#FF5C5C" : "#A9A3B8"
            font.family: "Outfit"
            font.pixelSize: 10.4 * bas.s
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
