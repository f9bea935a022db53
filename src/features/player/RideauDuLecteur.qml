import QtQuick
import Quelso

// The opening curtain of the player: the title's backdrop under a veil and a
// gradient, the logo or the written title, the line (resume point, episode or
// programme), the live badge of a channel and the brand spinner. Drawn in a
// layer of its own so that its fade is one texture.
Item {
    id: rideau

    property string fond
    property string logo
    property string titre
    property string ligne
    // The live channel, when the player data named one.
    property chaineDuRideau chaine
    property bool direct: false
    readonly property real k: TorvSalon.facteur
    readonly property bool avecChaine: chaine.presente

    enabled: false
    clip: true
    layer.enabled: true

    Rectangle { anchors.fill: parent; color: "#FF0B0A0F" }

    TorvImage {
        objectName: "fondDuRideau"
        visible: rideau.fond !== ""
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        scale: 1.15
        adresse: rideau.fond
        titre: rideau.titre
        largeurDecodage: 480
    }

    Rectangle { anchors.fill: parent; color: Qt.rgba(0x0B / 255, 0x0A / 255, 0x0F / 255, 0.75) }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.42; color: "transparent" }
            GradientStop { position: 1.0; color: "#FF0B0A0F" }
        }
    }

    // The text block, bottom left, scaled down (never up) to fit.
    Item {
        id: zone
        anchors.fill: parent
        anchors.leftMargin: 48 * rideau.k
        anchors.rightMargin: 48 * rideau.k
        anchors.topMargin: 24 * rideau.k
        anchors.bottomMargin: Math.min(156 * rideau.k, 0.28 * rideau.height)

        Column {
            id: bloc
            objectName: "blocDuRideau"
            width: Math.max(1, rideau.width - 96 * rideau.k)
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            transformOrigin: Item.BottomLeft
            scale: implicitHeight > zone.height && implicitHeight > 0 ? zone.height / implicitHeight : 1

            TorvChannelLogo {
                visible: rideau.avecChaine
                x: -36 * rideau.k
                taille: 72 * rideau.k
                logo: rideau.avecChaine ? rideau.chaine.logo : ""
                nom: rideau.avecChaine ? rideau.chaine.nom : ""
            }
            Item { visible: rideau.avecChaine; width: 1; height: 4 * rideau.k }

            Item {
                id: titreOuLogo
                width: parent.width
                readonly property bool logoPret: rideau.logo !== "" && imageLogo.status === Image.Ready
                readonly property bool logoEchoue: rideau.logo === "" || accesAuLogo.echec || imageLogo.status === Image.Error
                AccesDAffiche { id: accesAuLogo; adresse: rideau.logo }
                height: logoEchoue ? texteTitre.implicitHeight : 92 * rideau.k

                Image {
                    id: imageLogo
                    objectName: "logoDuRideau"
                    visible: !titreOuLogo.logoEchoue
                    width: Math.min(380 * rideau.k, parent.width)
                    height: 92 * rideau.k
                    fillMode: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignLeft
                    verticalAlignment: Image.AlignBottom
                    asynchronous: true
                    source: accesAuLogo.prete !== "" && accesAuLogo.prete === rideau.logo
                            ? TorvImages.sourceAuPlus(rideau.logo, Math.round(Screen.devicePixelRatio * 380 * rideau.k)) : ""
                    opacity: titreOuLogo.logoPret ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: titreOuLogo.logoPret ? 200 : 140 } }
                }
                Text {
                    id: texteTitre
                    objectName: "titreDuRideau"
                    visible: titreOuLogo.logoEchoue
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: rideau.titre
                    font: TorvSalon.texte.displayMedium.police
                    color: "#FFF4F2F8"
                }
            }

            Item { width: 1; height: 12 * rideau.k }

            Text {
                objectName: "ligneDuRideau"
                visible: !rideau.avecChaine && rideau.ligne !== ""
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: rideau.ligne
                font: TorvSalon.texte.bodyLarge.police
                color: "#FFA9A3B8"
            }
            Row {
                visible: rideau.avecChaine
                spacing: 12 * rideau.k
                LiveBadge { objectName: "badgeDuRideau"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    visible: rideau.ligne !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, bloc.width - 200 * rideau.k)
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    text: rideau.ligne
                    font: TorvSalon.texte.bodyLarge.police
                    color: "#FFA9A3B8"
                }
            }

            Item { width: 1; height: 26 * rideau.k }

            TorvRoue { cote: 40 * rideau.k }
        }
    }
}
