import QtQuick
import Quelso

// The resume line: a short progress line and the time left, centred in the
// overline's height.
//   TraitDeReprise { cotes: c; fraction: 0.4; libelle: "Encore 1 h 05" }
Item {
    id: trait

    property var cotes: KitDeFiche.cotesConstantes()
    property real fraction: 0
    property string libelle
    readonly property real s: cotes.echelle
    readonly property real largeurDuTrait: 96 * s
    readonly property real ecart: libelle !== "" ? 8 * s : 0

    implicitHeight: KitDeFiche.hauteurDuSurtitre(cotes)
    implicitWidth: largeurDuTrait + ecart + (libelle !== "" ? Math.ceil(texte.implicitWidth) : 0)

    TorvTraitProgression {
        objectName: "traitDeReprise"
        anchors.verticalCenter: parent.verticalCenter
        width: trait.largeurDuTrait
        height: 2
        fraction: Math.max(0, Math.min(1, trait.fraction))
        remplissage: "#9B7BFF"
    }
    Text {
        id: texte
        objectName: "libelleDeReprise"
        x: trait.largeurDuTrait + trait.ecart
        anchors.verticalCenter: parent.verticalCenter
        visible: trait.libelle !== ""
        // Shrinks with an ellipsis when the box is narrower than the line.
        width: Math.max(0, Math.min(implicitWidth, (trait.width > 0 ? trait.width : trait.implicitWidth) - x))
        textFormat: Text.PlainText
        text: trait.libelle
        color: "#A9A3B8"
        font.family: "Outfit"
        font.pixelSize: 10.4 * trait.s
        lineHeight: 1.3
        maximumLineCount: 1
        elide: Text.ElideRight
    }
}
