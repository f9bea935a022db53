import QtQuick
import QtQuick.Controls.Basic as C
import Quelso

// The profile sheet: name, avatar, kids mode, spoiler protection and
// parental code of a new or stored profile, and its deletion. It closes with
// a FicheProfilState.Fin value.
TorvFenetre {
    id: fiche

    property FicheProfilState etat: null
    readonly property bool fr: L10n.francais
    readonly property real e: TorvSalon.facteur

    objectName: "ficheProfil"
    largeurMax: 560
    titre: !etat ? "" : etat.creation ? L10n.messages.profilesNewProfile
                                      : L10n.messages.profilesEditProfile
    actions: [
        // 0: FicheProfilState::annule
        { texte: L10n.messages.commonCancel, valeur: 0 },
        { texte: !etat || etat.creation ? L10n.messages.profilesCreate : L10n.messages.parentalSave,
          plein: true, actif: () => etat !== null && etat.peutEnregistrer, agir: () => etat.enregistrer() }
    ]

    Component.onCompleted: if (etat) etat.fenetre = fiche

    Connections {
        target: fiche.etat
        function onFermer(fin) {
            if (fiche.dialogue)
                fiche.dialogue.fermer(fin)
        }
    }

    // The settings scroll when the window is short; the deletion stays
    // pinned under them, never below the fold.
    corpsPerso: Component {
        Item {
            implicitWidth: 460 * fiche.e
            implicitHeight: defile.height + pied.implicitHeight

            Flickable {
                id: defile
                width: parent.width
                implicitHeight: Math.max(0, Math.min(contenu.implicitHeight, fiche.hauteurPourLeCorps - pied.implicitHeight))
                height: implicitHeight
                contentHeight: contenu.implicitHeight
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                TorvFenetreDefilement.suivre: true

                // Gaps kept tight, so that a first profile's sheet, with both its
                // notes, shows whole in the program's first window.
                Column {
                    id: contenu
                    width: defile.width
                    spacing: 8 * fiche.e

                    Row {
                        width: parent.width
                        spacing: 14 * fiche.e
                        QuelsoAvatar {
                            objectName: "apercuDeLAvatar"
                            anchors.verticalCenter: parent.verticalCenter
                            taille: 56 * fiche.e
                            profil: true
                            nom: champNom.text
                            avatar: fiche.etat ? fiche.etat.avatar : ""
                            rempli: true
                            borde: true
                        }
                        Column {
                            width: parent.width - 70 * fiche.e
                            spacing: 4
                            Text {
                                textFormat: Text.PlainText
                                text: L10n.messages.profilesName
                                font.family: "Outfit"
                                font.pixelSize: 12.5 * fiche.e
                                color: "#A9A3B8"
                            }
                            C.TextField {
                                id: champNom
                                objectName: "champNom"
                                width: parent.width
                                focus: true
                                text: fiche.etat ? fiche.etat.nom : ""
                                placeholderText: L10n.messages.profilesProfileName
                                placeholderTextColor: "#6E6A7A"
                                color: "#F4F2F8"
                                font.family: "Outfit"
                                font.pixelSize: 16 * fiche.e
                                selectByMouse: true
                                background: Rectangle {
                                    radius: 12
                                    color: "#1AFFFFFF"
                                    border.width: champNom.activeFocus ? 2 : 1
                                    border.color: fiche.etat && fiche.etat.pris ? "#FF5C5C"
                                                  : champNom.activeFocus ? "#CCF4F2F8" : "#33FFFFFF"
                                }
                                onTextEdited: if (fiche.etat) fiche.etat.nom = text
                                onAccepted: if (fiche.etat) fiche.etat.enregistrer()
                                Component.onCompleted: forceActiveFocus()
                            }
                        }
                    }
                    Text {
                        objectName: "nomPris"
                        visible: fiche.etat !== null && fiche.etat.pris
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: L10n.messages.profilesThisNameIsAlreadyIn
                        font.family: "Outfit"
                        font.pixelSize: 13 * fiche.e
                        color: "#FF5C5C"
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: "Avatar"
                        font.family: "Outfit"
                        font.pixelSize: 12.5 * fiche.e
                        color: "#A9A3B8"
                    }
                    ChoixAvatar {
                        objectName: "choixAvatar"
                        width: parent.width
                        k: fiche.e
                        avatars: fiche.etat ? fiche.etat.avatars : []
                        selection: fiche.etat ? fiche.etat.avatar : ""
                        onChoisi: emoji => fiche.etat.avatar = emoji
                    }
                    CaseProfilEnfant {
                        width: parent.width
                        k: fiche.e
                        valeur: fiche.etat !== null && fiche.etat.enfant
                        onChange: voulu => fiche.etat.basculerEnfant(voulu)
                    }
                    LigneBascule {
                        objectName: "ligneAntiSpoiler"
                        width: parent.width
                        k: fiche.e
                        titre: L10n.messages.profilesSpoilerProtection
                        sousTitre: L10n.messages.profilesHidesImagesAndSummariesOf
                        valeur: fiche.etat !== null && fiche.etat.antiSpoiler
                        onChange: voulu => fiche.etat.antiSpoiler = voulu
                    }
                    Item {
                        width: parent.width
                        height: Math.max(44 * fiche.e, ligneCode.implicitHeight + 12)
                        IconeRonde {
                            id: cadenas
                            x: 8 * fiche.e
                            anchors.verticalCenter: parent.verticalCenter
                            nom: "lock"
                            taille: 20 * fiche.e
                            couleur: "#D9D5E3"
                        }
                        Column {
                            id: ligneCode
                            anchors.left: cadenas.right
                            anchors.leftMargin: 12 * fiche.e
                            anchors.right: boutonCode.left
                            anchors.rightMargin: 8 * fiche.e
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2 * fiche.e
                            Text {
                                width: parent.width
                                textFormat: Text.PlainText
                                text: L10n.messages.parentalCodeTitle
                                font.family: "Outfit"
                                font.pixelSize: 14.5 * fiche.e
                                font.weight: Font.DemiBold
                                color: "#F4F2F8"
                            }
                            Text {
                                objectName: "etatDuCode"
                                width: parent.width
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                text: fiche.etat && fiche.etat.aUnCode
                                      ? L10n.messages.profilesThisProfileAsksForIts
                                      : L10n.messages.profilesNoCodeThisProfileOpens
                                font.family: "Outfit"
                                font.pixelSize: 12.5 * fiche.e
                                color: "#A9A3B8"
                            }
                        }
                        TorvFocusable {
                            id: boutonCode
                            objectName: "boutonCode"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            zoom: false
                            rayon: 18
                            onActive: fiche.etat.toucherCode()
                            Rectangle {
                                implicitWidth: texteCode.implicitWidth + 28
                                implicitHeight: 36
                                radius: 18
                                color: zoneCode.containsMouse ? "#14F4F2F8" : "transparent"
                                Text {
                                    id: texteCode
                                    anchors.centerIn: parent
                                    textFormat: Text.PlainText
                                    text: fiche.etat && fiche.etat.aUnCode ? L10n.messages.profilesEdit
                                                                          : L10n.messages.profilesSet
                                    font.family: "Outfit"
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    color: "#D9D5E3"
                                }
                                MouseArea {
                                    id: zoneCode
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: fiche.etat.toucherCode()
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "sansProtection"
                        visible: fiche.etat !== null && fiche.etat.sansProtection
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: L10n.messages.profilesNoParentalCodeIsSet
                        font.family: "Outfit"
                        font.pixelSize: 12.5 * fiche.e
                        color: "#8C8699"
                    }
                }
            }
            Column {
                id: pied
                y: defile.height
                width: parent.width
                spacing: 6 * fiche.e
                topPadding: visible ? 10 * fiche.e : 0
                visible: fiche.etat !== null && !fiche.etat.creation
                Rectangle {
                    width: parent.width
                    height: 1
                    color: "#2A2733"
                }
                // The button, and beside it, when it cannot act, why.
                Row {
                    width: parent.width
                    spacing: 12 * fiche.e
                    TorvFocusable {
                        id: boutonSupprimer
                        objectName: "supprimerLeProfil"
                        readonly property bool actif: fiche.etat !== null && fiche.etat.peutSupprimer
                        zoom: false
                        rayon: 18
                        peutFocaliser: actif
                        opacity: actif ? 1 : 0.4
                        onActive: if (actif) fiche.etat.supprimer()
                        Rectangle {
                            implicitWidth: texteSupprimer.implicitWidth + 18 + 6 + 26
                            implicitHeight: 36
                            radius: 18
                            color: zoneSupprimer.containsMouse && boutonSupprimer.actif ? "#1FFF5C5C" : "transparent"
                            IconeRonde {
                                id: poubelle
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                nom: "delete"
                                taille: 18
                                couleur: "#FF5C5C"
                            }
                            Text {
                                id: texteSupprimer
                                anchors.left: poubelle.right
                                anchors.leftMargin: 6
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: L10n.messages.profilesDeleteThisProfile
                                font.family: "Outfit"
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: "#FF5C5C"
                            }
                            MouseArea {
                                id: zoneSupprimer
                                anchors.fill: parent
                                hoverEnabled: true
                                enabled: boutonSupprimer.actif
                                cursorShape: Qt.PointingHandCursor
                                onClicked: fiche.etat.supprimer()
                            }
                        }
                    }
                    Text {
                        objectName: "dernierProfil"
                        visible: fiche.etat !== null && !fiche.etat.peutSupprimer
                        width: parent.width - boutonSupprimer.width - parent.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: L10n.messages.profilesNotPossibleTheDeviceMust
                        font.family: "Outfit"
                        font.pixelSize: 12.5 * fiche.e
                        color: "#8C8699"
                    }
                }
            }
        }
    }
}
