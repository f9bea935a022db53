import QtQuick
import Quelso

// The salon frame of a control of the player: its focus ring, and a 1.08
// scale about its centre while it holds the focus. Outside the salon profile
// (`salon` false) it is the plain ring, without the scale.
//   CadreSalonDeLaLigne { actif: vise; cercle: true; Item { width: 48; height: 48 } }
AnneauDuLecteur {
    id: cadre

    property bool salon: true

    scale: salon && actif ? 1.08 : 1
    transformOrigin: Item.Center
}
