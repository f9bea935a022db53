import QtQuick
import Quelso

// Keeps a slot's room while its button cannot be shown yet.
Item {
    property var cotes: KitDeFiche.cotesConstantes()
    property real largeur: 0
    readonly property bool reservee: true
    implicitWidth: largeur
    implicitHeight: KitDeFiche.hauteurDuRang(cotes)
}
