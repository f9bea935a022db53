import QtQuick
import Quelso

// "/settings/profiles": every profile with its state, opening the profile
// sheet to edit it; the last row adds a profile.
SettingsSubPage {
    id: page
    objectName: "ProfilesSettingsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.commonProfiles
    route: "/settings/profiles"

    ProfilesSettingsPageState {
        id: etat
        page: page
    }

    component KidsBadge: Rectangle {
        objectName: "badgeEnfant"
        implicitWidth: texteBadge.implicitWidth + 16
        implicitHeight: texteBadge.implicitHeight + 6
        radius: height / 2
        color: "#B3000000"
        border.width: 1
        border.color: "#3A3645"
        Text {
            id: texteBadge
            objectName: "texteBadge"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: L10n.messages.gateKids
            font.family: "Outfit"
            font.pixelSize: 11 // 10.5, whole pixels
            font.weight: Font.DemiBold
            font.letterSpacing: 0.3
            color: "#F4F2F8"
        }
    }

    SettingsSection {
        Repeater {
            model: etat.rangees

            SettingsRow {
                id: rangee
                required property rangeeDeProfil modelData
                objectName: "profil:" + modelData.nom
                title: modelData.titre
                subtitle: modelData.etat
                avecTap: true
                badge: modelData.enfant ? badgeEnfant : null
                onTap: etat.ouvrir(modelData.id)
                trailing: Component {
                    Row {
                        spacing: 14
                        QuelsoAvatar {
                            anchors.verticalCenter: parent.verticalCenter
                            taille: 30
                            profil: true
                            nom: rangee.modelData.nom
                            avatar: rangee.modelData.avatar
                            rempli: true
                            borde: true
                        }
                        TorvFocusable {
                            objectName: "modifier:" + rangee.modelData.nom
                            anchors.verticalCenter: parent.verticalCenter
                            zoom: false
                            rayon: 18
                            onActive: etat.ouvrir(rangee.modelData.id)
                            Rectangle {
                                implicitWidth: texteModifier.implicitWidth + 18 + 6 + 24
                                implicitHeight: 36
                                radius: 18
                                color: zoneModifier.containsMouse ? "#14F4F2F8" : "transparent"
                                IconeRonde {
                                    id: crayon
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    nom: "edit"
                                    taille: 18
                                    couleur: "#D9D5E3"
                                }
                                Text {
                                    id: texteModifier
                                    anchors.left: crayon.right
                                    anchors.leftMargin: 6
                                    anchors.verticalCenter: parent.verticalCenter
                                    textFormat: Text.PlainText
                                    text: L10n.messages.profilesEdit
                                    font.family: "Outfit"
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    color: "#D9D5E3"
                                }
                                MouseArea {
                                    id: zoneModifier
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: etat.ouvrir(rangee.modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }
        SettingsRow {
            objectName: "ajouterUnProfil"
            title: L10n.messages.settingsAddAProfile
            avecTap: true
            onTap: etat.ouvrir(0)
        }
    }

    Component {
        id: badgeEnfant
        KidsBadge {}
    }
}
