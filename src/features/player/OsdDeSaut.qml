import QtQuick
import Quelso

// The read-out of a jump: the seek icon, then the signed seconds ("+20 s", "−30 s").
//   OsdDeSaut { total: -30; pas: 10; k: 1 }
Row {
    property int total
    property int pas
    property real k: 1

    spacing: 8 * k

    IconeSaut {
        anchors.verticalCenter: parent.verticalCenter
        pas: parent.pas
        enAvant: parent.total > 0
        taille: 18 * parent.k
        couleur: "#F4F2F8"
    }
    Text {
        objectName: "libelleDuSaut"
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: ReglesDuSaut.libelleDuSaut(parent.total)
        color: "#F4F2F8"
        font.family: "Outfit"
        font.pixelSize: Math.max(1, 12.5 * parent.k)
        font.weight: Font.DemiBold
    }
}
