import QtQuick
import Quelso

// The head of a list page: a large title (with an optional kicker), an optional
// short fact at its right (usually a count from ReglesDesTetes.nombre), an
// optional control (search field, category pill) and an optional leading
// element (a back button). Short of room the fact narrows, then the control
// goes on its own line; on a window narrower than 560 with a control the fact goes.
//   TorvPageHead { titre: "Chaînes"; fait: ReglesDesTetes.nombre(1234); controle: Component { ... } }
Item {
    id: tete

    property string titre
    property string kicker
    property string fait
    property Component controle: null
    property Component tete: null

    readonly property real k: TorvSalon.facteur
    readonly property real ecart: 16 * k
    readonly property real largeurFenetre: Window.width > 0 ? Window.width : width
    readonly property var d: ReglesDesTetes.disposer(k, largeurFenetre, contenu.width > 0 ? contenu.width : Infinity,
                                                     titre, controle !== null, fait)
    readonly property bool faitMontre: fait !== "" && d.montrerFait
    readonly property real largeurControle: ctl.item ? Math.min((ctl.item as Item).implicitWidth, d.largeurControle) : 0
    readonly property real hauteurRangee: Math.max(titreSection.height, faitMontre ? texteFait.height + 3 * k : 0,
                                                   ctl.item && !d.controleDessous ? (ctl.item as Item).height : 0)

    implicitHeight: hauteurRangee + (ctl.item && d.controleDessous ? 10 * k + (ctl.item as Item).height : 0)

    Loader {
        id: devant
        active: tete.tete !== null
        sourceComponent: tete.tete
        anchors.verticalCenter: parent.verticalCenter
    }

    Item {
        id: contenu
        objectName: "contenuTete"
        x: devant.item ? (devant.item as Item).width + tete.ecart : 0
        width: tete.width - x
        height: tete.implicitHeight

        TorvSectionTitle {
            id: titreSection
            objectName: "titreTete"
            y: tete.hauteurRangee - height
            width: contenu.width - (tete.faitMontre ? tete.ecart + tete.d.largeurFait : 0)
                   - (ctl.item && !tete.d.controleDessous ? tete.ecart + tete.largeurControle : 0)
            titre: tete.titre
            kicker: tete.kicker
            taille: 36
        }

        Text {
            id: texteFait
            objectName: "fait"
            visible: tete.faitMontre
            x: titreSection.x + titreSection.width + tete.ecart
            y: tete.hauteurRangee - 3 * tete.k - height
            width: tete.d.largeurFait
            textFormat: Text.PlainText
            text: tete.fait
            maximumLineCount: 1
            elide: Text.ElideRight
            color: ReglesDesTetes.faitStyle(tete.k).couleur
            font: ReglesDesTetes.faitStyle(tete.k).police
        }

        Loader {
            id: ctl
            objectName: "controleTete"
            active: tete.controle !== null
            sourceComponent: tete.controle
            width: tete.largeurControle
            x: contenu.width - width
            y: tete.d.controleDessous ? tete.hauteurRangee + 10 * tete.k : tete.hauteurRangee - height
        }
    }
}
