import QtQuick
import QtQuick.Shapes
import Quelso

// A poster card of a top-ten row, beside its large rank numeral drawn as an
// outline (in a layer of its own, so the poster's animations leave it alone).
Item {
    id: classee

    property int rang: 1
    property string titre
    property int longueur: 0
    property string adresseAffiche
    property var adressesDeSecours: []
    property string sousTitre
    property bool vu: false
    property var largeur: undefined

    signal touchee()
    signal approche()

    readonly property real k: TorvSalon.facteur
    readonly property real largeurAffiche: largeur !== undefined && largeur !== null ? largeur
                                                                                     : ReglesDesCartes.posterWidthOf(k)
    readonly property real decalage: ReglesDesCartes.decalageDuRang(rang, longueur)
    readonly property alias carte: carte

    implicitWidth: largeurAffiche + decalage
    implicitHeight: carte.implicitHeight

    FontMetrics {
        id: mesure
        font.family: "Outfit"
        font.pixelSize: 170
        font.weight: Font.DemiBold
        font.letterSpacing: -4
    }

    Shape {
        id: numeral
        objectName: "numeral"
        x: -2
        // The glyphs' box is placed by its top: its bottom meets the poster's lower edge.
        readonly property rect boite: mesure.tightBoundingRect(String(classee.rang))
        y: classee.height - ReglesDesCartes.titleBlockHeightOf(classee.k) - boite.height
        width: mesure.advanceWidth(String(classee.rang)) + 8
        height: boite.height + 4
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeWidth: 4
            strokeColor: Qt.rgba(1, 1, 1, 0.2)
            fillColor: "transparent"
            PathText {
                x: 0
                y: 0
                text: String(classee.rang)
                font: mesure.font
            }
        }
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillColor: TorvPalette.page
            PathText {
                x: 0
                y: 0
                text: String(classee.rang)
                font: mesure.font
            }
        }
    }

    PosterCard {
        id: carte
        x: classee.decalage
        anchors.bottom: parent.bottom
        titre: classee.titre
        adresseAffiche: classee.adresseAffiche
        adressesDeSecours: classee.adressesDeSecours
        sousTitre: classee.sousTitre
        vu: classee.vu
        largeur: classee.largeurAffiche
        avecBlocTitre: true
        onTouchee: classee.touchee()
        onApproche: classee.approche()
    }
}
