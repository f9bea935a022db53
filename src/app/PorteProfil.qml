import QtQuick
import Quelso

// A tile of the gate: the medallion, then the name and its caption; in a row
// (column mode) or stacked in a 116k column (grid). The whole tile answers a
// click, and the remote or keyboard through the focus element.
TorvFocusable {
    id: tuile

    property string avatar
    property string libelle
    property string mention
    property bool ajout: false
    property bool enLigne: false
    property real k: 1
    property real largeurEnLigne: 300
    signal agir()
    signal tenue()

    property bool survol: zone.containsMouse

    rayon: 20
    onActive: agir()
    onFocusChange: (f) => { if (f) tenue() }

    Item {
        implicitWidth: tuile.enLigne ? tuile.largeurEnLigne - 6 : 116 * tuile.k + 16 * tuile.k
        implicitHeight: tuile.enLigne ? 96 * tuile.k : 8 * tuile.k + 80 * tuile.k + 12 * tuile.k + textes.implicitHeight + 8 * tuile.k

        Medaillon {
            id: medaillon
            k: tuile.k
            clair: tuile.survol
            x: tuile.enLigne ? 8 * tuile.k : (parent.width - width) / 2
            y: tuile.enLigne ? (parent.height - height) / 2 : 8 * tuile.k

            Item {
                anchors.fill: parent
                // The profile's emoji, else its initial: a stored avatar
                // key such as "star" is never written out as a word.
                QuelsoAvatar {
                    objectName: "avatarDeLaTuile"
                    visible: !tuile.ajout
                    anchors.centerIn: parent
                    profil: !tuile.ajout
                    nom: tuile.libelle
                    avatar: tuile.avatar
                    taille: 76 * tuile.k
                    rempli: true
                    degrade: true
                    borde: true
                }
                Item {
                    // The plus of "Add": 0.36 of the medallion's side.
                    visible: tuile.ajout
                    anchors.centerIn: parent
                    width: 0.36 * 76 * tuile.k
                    height: width
                    Rectangle { anchors.centerIn: parent; width: parent.width; height: 2.5 * tuile.k; radius: height / 2; color: "#A9A3B8" }
                    Rectangle { anchors.centerIn: parent; width: 2.5 * tuile.k; height: parent.height; radius: width / 2; color: "#A9A3B8" }
                }
            }
        }

        Column {
            id: textes
            x: tuile.enLigne ? medaillon.x + medaillon.width + 18 * tuile.k : 8 * tuile.k
            y: tuile.enLigne ? (parent.height - height) / 2 : medaillon.y + medaillon.height + 12 * tuile.k
            width: tuile.enLigne ? parent.width - x - 8 * tuile.k : 116 * tuile.k
            spacing: 3 * tuile.k

            Text {
                objectName: "nom"
                width: parent.width
                horizontalAlignment: tuile.enLigne ? Text.AlignLeft : Text.AlignHCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                text: tuile.libelle
                font.family: "Outfit"
                font.pixelSize: 20 * tuile.k
                font.weight: Font.Medium
                color: tuile.ajout ? "#8C8699" : "#F4F2F8"
            }
            Text {
                objectName: "mention"
                width: parent.width
                visible: text !== ""
                horizontalAlignment: tuile.enLigne ? Text.AlignLeft : Text.AlignHCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                text: tuile.mention
                font.family: "Outfit"
                font.pixelSize: 13 * tuile.k
                color: "#A9A3B8"
            }
        }

        MouseArea {
            id: zone
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tuile.agir()
        }
    }
}
