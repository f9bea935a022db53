import QtQuick
import QtQuick.Controls.Basic as C
import Quelso

// "/settings/account": sign in or create an account; once linked, the last
// sync, sync now and sign out.
SettingsSubPage {
    id: page
    objectName: "AccountSettingsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.settingsAccount
    route: "/settings/account"

    EtatDuCompte {
        id: compte
        onConnexionReussie: motDePasse.text = ""
        onDeconnecte: adresse => champEmail.text = adresse
    }

    readonly property bool occupe: compte.occupe !== "none"

    component Bouton: TorvFocusable {
        id: bouton
        property string texte
        property bool plein: false
        property bool actif: true
        property bool attente: false
        signal clic()
        zoom: false
        rayon: 22
        peutFocaliser: actif
        opacity: actif ? 1 : 0.5
        onActive: if (actif) clic()
        Rectangle {
            implicitWidth: rang.implicitWidth + 36
            implicitHeight: 44
            radius: 22
            color: bouton.plein ? "#F4F2F8" : "transparent"
            border.width: bouton.plein ? 0 : 1
            border.color: "#3A3645"
            Row {
                id: rang
                anchors.centerIn: parent
                spacing: 10
                C.BusyIndicator { visible: bouton.attente; running: visible; width: 16; height: 16 }
                Text {
                    text: bouton.texte
                    font.family: "Outfit"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: bouton.plein ? "#0B0A0F" : "#F4F2F8"
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: bouton.actif
                cursorShape: Qt.PointingHandCursor
                onClicked: bouton.clic()
            }
        }
    }

    component Champ: Rectangle {
        property alias text: saisie.text
        property alias indice: vide.text
        property bool cache: false
        property alias champ: saisie
        signal valide()
        width: parent ? parent.width : 0
        height: 48
        color: "transparent"
        Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: parent.cache ? "\u{1F512}" : "@"; color: "#8C8699"; font.pixelSize: 18 }
        TextInput {
            id: saisie
            objectName: "saisieDuChamp"
            x: 44; width: parent.width - 56
            anchors.verticalCenter: parent.verticalCenter
            color: "#F4F2F8"
            font.pixelSize: 15
            echoMode: parent.cache ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            enabled: !page.occupe
            activeFocusOnTab: true
            onAccepted: parent.valide()
            Text { id: vide; visible: saisie.text === ""; color: "#8C8699"; font.pixelSize: 15 }
        }
    }

    // The keyring has not answered yet: whether an account is linked is not
    // known, and neither view would be right.
    Text {
        objectName: "attenteDuTrousseau"
        visible: compte.enAttenteDuCoffre
        x: 4
        text: L10n.messages.settingsWaitingForTheKeyring
        font.family: TorvSalon.texte.bodyMedium.police.family
        font.pixelSize: TorvSalon.texte.bodyMedium.police.pixelSize
        color: TorvSalon.texte.bodyMedium.couleur
    }

    // Form view.
    Column {
        width: parent ? parent.width : 0
        visible: !compte.connecte && !compte.enAttenteDuCoffre
        spacing: 0
        Text {
            x: 4
            text: L10n.messages.settingsYourDataStaysInSync
            font.family: TorvSalon.texte.bodyMedium.police.family
            font.pixelSize: TorvSalon.texte.bodyMedium.police.pixelSize
            color: TorvSalon.texte.bodyMedium.couleur
            bottomPadding: 20
        }
        SettingsSection {
            Champ { id: champEmail; objectName: "champEmail"; indice: L10n.messages.onboardingEmailLabel }
            Champ {
                id: motDePasse
                objectName: "champMotDePasse"
                indice: L10n.messages.onboardingPasswordLabel
                cache: true
                onValide: compte.connecter(false, champEmail.text, motDePasse.text)
            }
        }
        Text {
            objectName: "erreurDuCompte"
            x: 4
            visible: compte.erreur !== ""
            text: compte.erreur
            textFormat: Text.PlainText
            color: "#FF5C5C"
            font.pixelSize: TorvSalon.texte.bodyMedium.police.pixelSize
            bottomPadding: 16
        }
        Flow {
            width: parent.width
            spacing: 12
            Bouton {
                texte: L10n.messages.onboardingCreateAccount
                actif: !page.occupe
                attente: compte.occupe === "register"
                onClic: compte.connecter(true, champEmail.text, motDePasse.text)
            }
            Bouton {
                objectName: "seConnecter"
                texte: L10n.messages.settingsSignIn
                plein: true
                actif: !page.occupe
                attente: compte.occupe === "login"
                onClic: compte.connecter(false, champEmail.text, motDePasse.text)
            }
        }
    }

    // Connected view.
    Column {
        width: parent ? parent.width : 0
        visible: compte.connecte
        SettingsSection {
            SettingsRow { title: compte.email }
            Column {
                leftPadding: 12; rightPadding: 12; topPadding: 16; bottomPadding: 16
                spacing: 4
                Text { text: L10n.messages.settingsLastSync; font.pixelSize: TorvSalon.texte.titleMedium.police.pixelSize; color: "#F4F2F8" }
                Text { objectName: "derniereSynchro"; text: compte.derniereSynchro; font.pixelSize: TorvSalon.texte.bodySmall.police.pixelSize; color: TorvSalon.texte.bodySmall.couleur }
                Text { visible: compte.derniereErreur !== ""; text: compte.derniereErreur; textFormat: Text.PlainText; color: "#FF5C5C"; topPadding: 4 }
                Text { visible: compte.derniereNote !== ""; text: compte.derniereNote; textFormat: Text.PlainText; color: "#F4F2F8"; topPadding: 4 }
                Text {
                    objectName: "noteDeContrat"
                    visible: compte.contratAncien
                    topPadding: 4
                    color: "#F4F2F8"
                    text: L10n.messages.settingsSettingsDoNotFollowThis
                }
            }
        }
        Flow {
            width: parent.width
            spacing: 12
            Bouton {
                texte: L10n.messages.settingsSyncNow
                plein: true
                actif: compte.occupe !== "sync"
                attente: compte.occupe === "sync"
                onClic: compte.synchroniser()
            }
            Bouton {
                objectName: "seDeconnecter"
                texte: L10n.messages.settingsSignOut
                actif: compte.occupe !== "sync"
                onClic: compte.deconnecter()
            }
        }
    }
}
