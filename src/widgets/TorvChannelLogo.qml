import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// A channel's logo on a soft glow, or its initial when there is no logo or it
// fails; a little larger and brighter when highlighted.
//   TorvChannelLogo { logo: chaine.logo; nom: chaine.name; taille: 52; surligne: survol }
Item {
    id: racine

    property string logo
    property string nom
    property real taille: 52
    property bool surligne: false

    readonly property bool echec: logo === "" || acces.echec || image.status === Image.Error

    width: 2 * taille
    height: 2 * taille

    property real halo: surligne ? 0.22 : 0.12
    Behavior on halo { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    RadialGradient {
        objectName: "halo"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, racine.halo) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0) }
        }
    }

    Item {
        id: boite
        width: racine.taille
        height: racine.taille
        anchors.centerIn: parent
        scale: racine.surligne ? 1.04 : 1
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Text {
            objectName: "initiale"
            anchors.centerIn: parent
            visible: racine.echec
            textFormat: Text.PlainText
            text: NomsDeChaines.initiale(racine.nom)
            color: "white"
            font.family: "Outfit"
            font.pixelSize: Math.max(1, 0.55 * racine.taille)
            font.weight: Font.DemiBold
            lineHeight: 1
        }
        Image {
            id: image
            objectName: "logo"
            anchors.fill: parent
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectFit
            smooth: true
            // Asked once the picture is known to be there (an unreachable one shows the initials quietly).
            AccesDAffiche { id: acces; adresse: racine.logo }
            source: acces.prete !== "" && acces.prete === racine.logo
                    ? TorvImages.source(racine.logo, TorvImages.largeurPx(racine.taille, Screen.devicePixelRatio)) : ""
            opacity: status === Image.Ready ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: image.opacity < 0.5 ? 200 : 140 } }
        }
    }
}
