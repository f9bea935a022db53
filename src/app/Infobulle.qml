import QtQuick
import QtQuick.Controls.Basic
import Quelso

// The theme's tooltip, dark glass with a thin border, for every control that
// names what it does under the pointer. Declared as a child of the item it
// describes (a control's attached tooltip would come in the style's light
// colours). No delay unless the place asks for one.
ToolTip {
    id: bulle
    delay: 0
    font.pixelSize: TorvStyles.infobulleTexte
    contentItem: Text {
        textFormat: Text.PlainText
        text: bulle.text
        font: bulle.font
        color: TorvPalette.texte
    }
    background: Rectangle {
        color: TorvPalette.surface
        radius: TorvStyles.infobulleRayon
        border.width: 1
        border.color: TorvPalette.separateur
    }
}
