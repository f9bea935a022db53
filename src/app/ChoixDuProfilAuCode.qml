import QtQuick
import Quelso

// The "Code parental" menu's list: one choice per profile (avatar, name, a
// lock when it has a code); choosing one closes the dialog with its id.
TorvFenetre {
    id: choix

    property var profils: []

    objectName: "choixDuProfilAuCode"
    largeurMax: 560
    titre: L10n.messages.gatePickProfileTitle
    corpsPerso: Component {
        Column {
            width: parent ? parent.width : 0
            spacing: 4

            Repeater {
                model: choix.profils

                TorvFocusable {
                    id: entree
                    required property var modelData
                    required property int index
                    objectName: "choix" + index
                    width: parent.width
                    rayon: 12
                    autofocus: index === 0
                    onActive: choix.dialogue.fermer(modelData.id)

                    Rectangle {
                        implicitWidth: 300
                        implicitHeight: 48
                        radius: 12
                        color: zone.containsMouse ? "#14F4F2F8" : "transparent"

                        QuelsoAvatar {
                            id: avatar
                            objectName: "avatarDuChoix"
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            taille: 30
                            profil: true
                            nom: entree.modelData.nom
                            avatar: entree.modelData.avatar
                            rempli: true
                            borde: true
                        }
                        Text {
                            x: avatar.x + avatar.width + 14
                            width: parent.width - x - 40
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            text: entree.modelData.nom
                            font.family: "Outfit"
                            font.pixelSize: 16
                            color: "#F4F2F8"
                        }
                        Cadenas {
                            objectName: "cadenas"
                            visible: entree.modelData.verrouille
                            taille: 15
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        MouseArea {
                            id: zone
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: choix.dialogue.fermer(entree.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
