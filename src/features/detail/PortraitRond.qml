import QtQuick
import Quelso
import Qt5Compat.GraphicalEffects

// A person's round portrait: the photo from the picture cache when the address
// is an absolute http(s) one, else (and while it loads, and when it fails) a
// plate of one of six colours with the name's initials.
//   PortraitRond { nom: "Alpha Beta"; photo: url; diametre: 57 }
Item {
    id: portrait

    property string nom
    property string photo
    property real diametre: 57

    readonly property bool avecPhoto: ReglesDeSections.imageAcceptee(photo)
    readonly property bool photoPrete: avecPhoto && image.pret && !image.epuisee

    implicitWidth: diametre
    implicitHeight: diametre
    width: diametre
    height: diametre

    Rectangle {
        objectName: "plaque"
        anchors.fill: parent
        radius: width / 2
        visible: !portrait.photoPrete
        color: ReglesDeSections.couleurDeLaPlaque(portrait.nom)
        Text {
            objectName: "initiales"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: ReglesDeSections.initiales(portrait.nom)
            color: "#E6FFFFFF"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 0.3 * portrait.diametre)
            font.weight: Font.DemiBold
            font.letterSpacing: 0.5
        }
    }

    TorvImage {
        id: image
        anchors.fill: parent
        visible: portrait.photoPrete
        adresse: portrait.avecPhoto ? portrait.photo : ""
        titre: portrait.nom
        largeurDecodage: Math.round(Screen.devicePixelRatio * portrait.diametre)
        layer.enabled: portrait.photoPrete
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: portrait.diametre; height: portrait.diametre; radius: width / 2 }
        }
    }
}
