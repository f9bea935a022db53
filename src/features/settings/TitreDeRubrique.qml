import QtQuick
import Quelso

// The title of a settings page in the two-column form, with an optional line under it.
Column {
    property string titre
    property string sousTitre
    x: 12
    width: parent ? parent.width - 12 : implicitWidth
    spacing: 4
    Text {
        width: parent.width
        text: parent.titre
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: TorvSalon.texte.titleLarge.police.family
        font.pixelSize: TorvSalon.salon ? 26 : 22
        font.weight: Font.Medium
        color: TorvSalon.texte.titleLarge.couleur
    }
    Text {
        visible: parent.sousTitre !== ""
        width: parent.width
        text: parent.sousTitre
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: TorvSalon.texte.bodySmall.police
        color: TorvSalon.texte.bodySmall.couleur
    }
}
