import QtQuick
import Quelso

// A section heading inside the side margins: the title takes the room left,
// an optional trailing element (the see-all pill) follows 12 s after it. The
// row is always as high as the see-all pill's slot.
//   TitreDeSection { titre: "Distribution"; cotes: c; fin: VoirTout { … } }
Item {
    id: tete

    property string titre
    property var cotes: KitDeFiche.cotesConstantes()
    property Item fin: null
    property bool finRetrecit: false

    readonly property real s: cotes.echelle

    width: parent ? parent.width : cotes.largeur
    implicitHeight: Math.max(ReglesDeSections.hauteurVoirTout(cotes), titreDeSection.implicitHeight,
                             fin ? fin.implicitHeight : 0)

    TorvSectionTitle {
        id: titreDeSection
        objectName: "titreDeSection"
        x: tete.cotes.marge
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, tete.cotes.largeurUtile - (tete.fin ? tete.fin.width + 12 * tete.s : 0))
        titre: tete.titre
    }

    onFinChanged: placerFin()
    Component.onCompleted: placerFin()
    function placerFin() {
        if (!fin)
            return
        fin.parent = tete
        fin.anchors.verticalCenter = tete.verticalCenter
        fin.anchors.right = tete.right
        fin.anchors.rightMargin = Qt.binding(function() { return tete.cotes.marge })
        if (finRetrecit)
            fin.width = Qt.binding(function() {
                return Math.min(fin.implicitWidth, Math.max(0, tete.cotes.largeurUtile - 12 * tete.s - titreDeSection.implicitWidth)) })
    }
}
