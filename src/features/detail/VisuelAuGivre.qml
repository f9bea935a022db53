import QtQuick
import Quelso

// The backdrop over a frosted copy of itself (no frost without an address).
//   VisuelAuGivre { adresse: fond; TorvImage { … } }
Item {
    id: visuel

    property string adresse
    property int alignement: Qt.AlignTop | Qt.AlignHCenter
    default property alias net: givre.data

    ImageAuGivre {
        id: givre
        objectName: "givreDuVisuel"
        anchors.fill: parent
        source: visuel.adresse
        alignement: visuel.alignement
    }
}
