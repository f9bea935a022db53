import QtQuick
import Quelso

// The overline above a record's title ("FILM", "NOUVEAUTÉ · SÉRIE").
Item {
    id: surtitre

    property string texte
    property var cotes: KitDeFiche.cotesConstantes()
    readonly property real s: cotes.echelle

    implicitHeight: KitDeFiche.hauteurDuSurtitre(cotes)
    implicitWidth: ligne.implicitWidth

    Text {
        id: ligne
        objectName: "surtitre"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        textFormat: Text.PlainText
        text: surtitre.texte.toLocaleUpperCase()
        color: "#D9D5E3"
        font.family: "Outfit"
        font.pixelSize: 10.4 * surtitre.s
        font.weight: Font.Medium
        font.letterSpacing: 0.14 * 10.4 * surtitre.s
        lineHeight: 1.3
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: surtitre.cotes.compacte ? Text.AlignHCenter : Text.AlignLeft
    }
}
