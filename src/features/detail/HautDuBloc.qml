import QtQuick
import Quelso

// The upper block of a record page's hero, bottom-aligned above the split
// line: the overline when there is room for it, then the title.
Item {
    id: bloc

    property var cotes: KitDeFiche.cotesConstantes()
    property string surtitre
    property string titrePropre
    property string logo
    readonly property var plan: KitDeFiche.haut(cotes, height > 0 ? height : Infinity, surtitre, titrePropre, logo !== "")

    Column {
        id: colonne
        // By x, not by swapped anchors (see HerosPleinCadre).
        x: bloc.cotes.compacte ? (bloc.width - width) / 2 : 0
        anchors.bottom: parent.bottom
        width: Math.min(bloc.width, bloc.cotes.colonne)
        spacing: 0

        SurtitreFiche {
            objectName: "surtitreFiche"
            visible: bloc.plan.surtitre
            width: parent.width
            texte: bloc.surtitre
            cotes: bloc.cotes
        }
        Item {
            visible: bloc.plan.surtitre
            width: 1
            height: 16 * bloc.cotes.echelle
        }
        TitreDeFiche {
            objectName: "titreDeFiche"
            width: parent.width
            cotes: bloc.cotes
            titrePropre: bloc.titrePropre
            logo: bloc.logo
            hauteurMax: bloc.plan.hauteurMaxDuTitre
        }
    }
}
