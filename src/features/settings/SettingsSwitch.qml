import QtQuick
import QtQuick.Controls.Basic

// The settings switch; without `actif` it shows disabled.
Switch {
    id: bascule
    property bool value
    property bool actif: true
    signal bascule(bool valeur)
    checked: value
    enabled: actif
    onToggled: {
        const v = checked
        checked = Qt.binding(() => value)
        bascule.bascule(v)
    }
}
