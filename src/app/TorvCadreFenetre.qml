import QtQuick
import Quelso

// The window frame around the whole application: the content full size and, in
// a layer over it (where the buttons' tooltips open), the window-buttons corner
// at the top right, which slides away while the player hides its controls.
EtatDuCadreFenetre {
    id: cadre

    default property alias contenu: conteneur.data

    Item {
        id: conteneur
        anchors.fill: parent
    }

    Item {
        anchors.fill: parent
        visible: cadre.coinMontre
        z: 1000

        CoinQuiSeRetire {
            objectName: "coinQuiSeRetire"
            anchors.top: parent.top
            anchors.right: parent.right
            retire: cadre.coinRetire

            TorvCoinDesBoutons {
                cadre: cadre
            }
        }
    }
}
