import QtQuick
import Quelso

// The filled pill of a player action: a light stadium holding the play icon,
// the label and an optional detail after "  ·  ". With `reserve`, the detail
// sits in a box as wide as that text, so that a changing detail never resizes
// the pill; a thin progress thread runs under it then, or while `fraction` > 0.
//   PilulePleine { habillage: g.habillage; libelle: "Épisode suivant"; detail: "0:12"; reserve: "0:00"
//                  fraction: 0.4 }
Item {
    id: pilule

    // The chrome's metrics (`CotesHabillage` of the player).
    property var habillage: ({})
    property string libelle
    property string detail
    property string reserve
    property real fraction: 0

    readonly property real hauteur: habillage.hauteurOffre || 40
    readonly property real retrait: habillage.retraitOffre || 16
    readonly property real taille: Math.max(1, habillage.tailleOffre || 15)
    readonly property bool avecFil: reserve !== "" || fraction > 0

    implicitHeight: hauteur
    implicitWidth: rangee.implicitWidth + 2 * retrait
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: fond
        anchors.fill: parent
        radius: height / 2
        color: "#F4F2F8"
        clip: true
        antialiasing: true

        Row {
            id: rangee
            anchors.centerIn: parent
            spacing: 0

            IconeRonde {
                anchors.verticalCenter: parent.verticalCenter
                nom: "play_arrow"
                taille: 1.2 * (pilule.habillage.iconeOffre || 18)
                couleur: "#0B0A0F"
            }
            Item { width: 0.3 * pilule.retrait; height: 1 }
            Text {
                objectName: "libelle"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: pilule.libelle
                maximumLineCount: 1
                font.family: "Outfit"
                font.pixelSize: pilule.taille
                font.weight: 600
                font.letterSpacing: 0.1
                color: "#0B0A0F"
            }
            Item {
                objectName: "boiteDuDetail"
                anchors.verticalCenter: parent.verticalCenter
                visible: pilule.detail !== "" || pilule.reserve !== ""
                width: pilule.reserve !== "" ? mesureDeLaReserve.implicitWidth : detail.implicitWidth
                height: detail.implicitHeight
                Text {
                    id: detail
                    objectName: "detail"
                    visible: pilule.detail !== ""
                    textFormat: Text.PlainText
                    text: "  ·  " + pilule.detail
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    font: libelleDuDetail.font
                    color: "#0B0A0F"
                    opacity: 0.72
                }
                Text {
                    id: mesureDeLaReserve
                    visible: false
                    textFormat: Text.PlainText
                    text: "  ·  " + pilule.reserve
                    font: libelleDuDetail.font
                }
                Text {
                    id: libelleDuDetail
                    visible: false
                    font.family: "Outfit"
                    font.pixelSize: pilule.taille
                    font.weight: 600
                    font.letterSpacing: 0.1
                }
            }
        }
    }

    // The progress thread under the pill.
    Item {
        objectName: "fil"
        visible: pilule.avecFil
        enabled: false
        x: pilule.height / 2
        width: Math.max(0, pilule.width - pilule.height)
        height: 2
        y: pilule.height + 0.1 * pilule.height + 2 - height
        Rectangle {
            anchors.fill: parent
            radius: 1
            color: "#CC000000"
        }
        Rectangle {
            objectName: "avancee"
            width: Math.max(0, Math.min(1, pilule.fraction)) * parent.width
            height: parent.height
            radius: 1
            visible: width > 0
            color: "#9B7BFF"
        }
    }
}
