import QtQuick
import QtQuick.Controls.Basic as B
import Quelso

// The page of "/onboarding": welcome, account and source steps of a first
// run, and the source form of the settings and of a dead address. While an
// import runs (and the user has not stopped it), its progress replaces the
// whole content.
EtatDeLOnboarding {
    id: page

    property string ecran
    property var etatDeRoute
    property var arguments: ({})
    readonly property color rouge: "#FF5C5C"
    readonly property bool occupe: page.importEnCours || page.defaire
    readonly property bool vueDImport: page.importEnCours && !page.annulation

    focus: true
    // Back leaves the form the way its Cancel does, where it has one.
    function revenir(evenement) {
        evenement.accepted = page.depuisLesReglages && !page.occupe
        if (evenement.accepted)
            page.annulerEdition()
    }
    Keys.onEscapePressed: (evenement) => page.revenir(evenement)
    Keys.onBackPressed: (evenement) => page.revenir(evenement)

    Rectangle { anchors.fill: parent; color: TorvPalette.page }

    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            const item = page.Window.window ? page.Window.window.activeFocusItem : null
            if (item)
                page.suivreLeFocus(item)
        }
    }

    // ---- Small parts --------------------------------------------------------
    component Bouton: B.Button {
        id: bouton
        property int forme: 0 // 0 filled, 1 outlined, 2 text
        property bool tourne: false
        implicitHeight: 48
        leftPadding: 24
        rightPadding: 24
        font.pixelSize: 15
        font.weight: Font.DemiBold
        focusPolicy: Qt.StrongFocus
        Parcours.noeud: true
        Keys.onReturnPressed: if (enabled) clicked()
        Keys.onEnterPressed: if (enabled) clicked()
        contentItem: Item {
          implicitHeight: 24
          implicitWidth: rangee.implicitWidth
          Row {
            id: rangee
            spacing: bouton.tourne ? 10 : 0
            anchors.centerIn: parent
            B.BusyIndicator {
                visible: bouton.tourne
                running: bouton.tourne
                width: 16; height: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: bouton.text
                font: bouton.font
                elide: Text.ElideRight
                color: bouton.forme === 0 ? "#0B0A0F" : TorvPalette.texte
                opacity: bouton.enabled ? 1 : 0.5
                anchors.verticalCenter: parent.verticalCenter
            }
          }
        }
        background: Rectangle {
            radius: 12
            color: bouton.forme === 0 ? (bouton.enabled ? "#F2F2F5" : "#8A8A90") : "transparent"
            border.width: bouton.forme === 1 || bouton.activeFocus ? (bouton.activeFocus ? 2 : 1) : 0
            border.color: bouton.activeFocus ? TorvPalette.contourFocus : TorvPalette.bordureBouton
        }
    }

    // A labelled single-line field; Up and Down move between the fields.
    component Champ: Column {
        id: champ
        property alias text: saisie.text
        property string libelle
        property string indice
        property bool masque: false
        property bool avecOeil: false
        property bool auto: false
        property alias saisie: saisie
        signal edite(string texte)
        signal entree()
        signal oeil()
        spacing: 8
        width: parent ? parent.width : 300
        Text { text: champ.libelle; color: TorvPalette.texteSecondaire; font.pixelSize: 13; font.weight: Font.DemiBold }
        B.TextField {
            id: saisie
            objectName: "champ_" + champ.objectName
            width: parent.width
            placeholderText: champ.indice
            placeholderTextColor: TorvPalette.texteTertiaire
            color: TorvPalette.texte
            font.pixelSize: 15
            echoMode: champ.masque ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            focus: champ.auto
            rightPadding: champ.avecOeil ? 44 : 12
            Parcours.noeud: true
            Component.onCompleted: if (champ.auto) forceActiveFocus()
            onTextEdited: champ.edite(text)
            Keys.onUpPressed: (evenement) => { page.traverser(saisie, false); evenement.accepted = true }
            Keys.onDownPressed: (evenement) => { page.traverser(saisie, true); evenement.accepted = true }
            Keys.onReturnPressed: champ.entree()
            Keys.onEnterPressed: champ.entree()
            background: Rectangle {
                implicitHeight: 46
                radius: 10
                color: TorvPalette.surface
                border.width: saisie.activeFocus ? 2 : 1
                border.color: saisie.activeFocus ? TorvPalette.contourFocus : TorvPalette.filet
            }
            Text {
                objectName: "oeil"
                visible: champ.avecOeil
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                // Open eye while hidden, crossed eye while shown.
                text: champ.masque ? "\u25C9" : "\u29B8"
                color: TorvPalette.texteSecondaire
                font.pixelSize: 18
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    cursorShape: Qt.PointingHandCursor
                    onClicked: champ.oeil()
                }
            }
        }
    }

    // ---- Content ----------------------------------------------------------------
    Flickable {
        id: defilement
        objectName: "defilement"
        anchors.fill: parent
        anchors.topMargin: 40
        contentWidth: width
        contentHeight: Math.max(height, colonne.implicitHeight + 64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        B.ScrollBar.vertical: B.ScrollBar {}

        Item {
            width: defilement.width
            height: defilement.contentHeight

            Column {
                id: colonne
                objectName: "contenu"
                width: Math.min(460, parent.width - 64)
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(32, (parent.height - implicitHeight) / 2)
                spacing: 24

                // The import's progress, alone.
                Column {
                    objectName: "vueDImport"
                    visible: page.vueDImport
                    width: parent.width
                    spacing: 18
                    MarqueQuelso { anchors.horizontalCenter: parent.horizontalCenter; coteDuSigle: 56; tailleDuMot: 28; vertical: true }
                    B.BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: page.vueDImport }
                    Text {
                        width: parent.width; horizontalAlignment: Text.AlignHCenter
                        text: L10n.messages.onboardingImportTitle; color: TorvPalette.texte; font.pixelSize: 26; font.weight: Font.Bold
                    }
                    Text {
                        objectName: "ligneDImport"
                        width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                        text: page.ligneDImport; color: TorvPalette.texteSecondaire; font.pixelSize: 15
                    }
                    Text {
                        width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                        text: L10n.messages.onboardingImportWait; color: TorvPalette.texteTertiaire; font.pixelSize: 13
                    }
                    Bouton {
                        id: boutonArret
                        objectName: "annulerImport"
                        forme: 1
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: L10n.messages.onboardingImportCancel
                        onClicked: page.annulerImport()
                        onVisibleChanged: if (visible) forceActiveFocus()
                    }
                }

                Column {
                    id: pas
                    visible: !page.vueDImport
                    width: parent.width
                    // Tight: the step would not fit the window under the full mark (an
                    // error box, a low window). The mark then lies beside its word and
                    // the gaps close up, so that the page keeps from scrolling a cut
                    // mark under the window's top. Measured on the step alone, which
                    // the mark does not change.
                    readonly property real hauteurDeLaMarque: 56 + Marque.ecart(true, 56, 28) + 28
                    readonly property bool serre: corps.implicitHeight + hauteurDeLaMarque + 4 + 2 * 24 + 64 > defilement.height
                    spacing: serre ? 16 : 24

                    MarqueQuelso {
                        objectName: "marqueDuPas"
                        anchors.horizontalCenter: parent.horizontalCenter
                        vertical: !pas.serre
                        coteDuSigle: pas.serre ? 36 : 56
                        tailleDuMot: pas.serre ? 22 : 28
                    }

                    // The step dots.
                    Row {
                        objectName: "points"
                        visible: page.flux.length >= 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8
                        Repeater {
                            model: page.flux.length
                            Rectangle {
                                required property int index
                                readonly property int courant: page.flux.indexOf(page.etape)
                                height: 4; radius: 2
                                width: index === courant ? 26 : 8
                                color: Qt.rgba(1, 1, 1, index === courant ? 0.9 : (index < courant ? 0.45 : 0.15))
                                Behavior on width { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
                                Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
                            }
                        }
                    }

                    Loader {
                        id: corps
                        objectName: "corps"
                        width: parent.width
                        focus: true
                        sourceComponent: page.etape === "welcome" ? accueil : (page.etape === "account" ? compte : source)
                    }
                }
            }
        }
    }

    TorvCaptionBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        couleur: "transparent"
    }

    // ---- Welcome ----------------------------------------------------------------
    Component {
        id: accueil
        Column {
            objectName: "etapeAccueil"
            spacing: 20
            Text {
                width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: L10n.messages.onboardingWelcomeLine1 + "\n" + L10n.messages.onboardingWelcomeLine2
                color: TorvPalette.texte; font.pixelSize: 26; font.weight: Font.Bold
            }
            Text {
                width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: L10n.messages.onboardingNoContent; color: TorvPalette.texteSecondaire; font.pixelSize: 13
            }
            GlassPanel {
                objectName: "restauration"
                visible: page.restauration
                width: parent.width
                marge: 16
                Row {
                    width: parent.width
                    spacing: 12
                    Text { text: "\u21BA"; color: TorvPalette.texte; font.pixelSize: 20 }
                    Text {
                        width: parent.width - 32; wrapMode: Text.Wrap
                        text: L10n.messages.onboardingRecovered; color: TorvPalette.texteSecondaire; font.pixelSize: 13
                    }
                }
            }
            Bouton {
                objectName: "commencer"
                width: parent.width
                text: L10n.messages.onboardingStart
                focus: true
                Component.onCompleted: forceActiveFocus()
                onClicked: page.suivant()
            }
        }
    }

    // ---- Account ----------------------------------------------------------------
    Component {
        id: compte
        Column {
            id: etapeCompte
            objectName: "etapeCompte"
            spacing: 20
            property bool masque: true
            Text {
                width: parent.width; horizontalAlignment: Text.AlignHCenter
                text: L10n.messages.onboardingAccountTitle; color: TorvPalette.texte; font.pixelSize: 26; font.weight: Font.Bold
            }
            GlassPanel {
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 16
                    Champ {
                        objectName: "email"
                        libelle: L10n.messages.onboardingEmailLabel; indice: L10n.messages.onboardingEmailHint
                        text: page.email; auto: true
                        onEdite: (t) => page.email = t
                    }
                    Champ {
                        objectName: "motDePasseCompte"
                        libelle: L10n.messages.onboardingPasswordLabel; indice: "••••••••"
                        text: page.motDePasseCompte
                        masque: etapeCompte.masque; avecOeil: true
                        onEdite: (t) => page.motDePasseCompte = t
                        onOeil: etapeCompte.masque = !etapeCompte.masque
                        onEntree: page.authentifier(true)
                    }
                    Text {
                        objectName: "erreurCompte"
                        visible: page.authErreur !== ""
                        width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                        text: page.authErreur; color: page.rouge; font.pixelSize: 13
                    }
                    Row {
                        width: parent.width
                        spacing: 12
                        Bouton {
                            objectName: "creerCompte"
                            width: (parent.width - 12) / 2
                            text: L10n.messages.onboardingCreateAccount
                            enabled: page.authOccupe === "none"
                            tourne: page.authOccupe === "register"
                            onClicked: page.authentifier(true)
                        }
                        Bouton {
                            objectName: "seConnecter"
                            forme: 1
                            width: (parent.width - 12) / 2
                            text: L10n.messages.onboardingHaveAccount
                            enabled: page.authOccupe === "none"
                            tourne: page.authOccupe === "login"
                            onClicked: page.authentifier(false)
                        }
                    }
                    Bouton {
                        objectName: "sansCompte"
                        forme: 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: L10n.messages.onboardingContinueWithout
                        enabled: page.authOccupe === "none"
                        onClicked: page.suivant()
                    }
                }
            }
            Text {
                width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: L10n.messages.onboardingSyncLine1 + "\n" + L10n.messages.onboardingSyncLine2
                color: TorvPalette.texteTertiaire; font.pixelSize: 12
            }
        }
    }

    // ---- Source -----------------------------------------------------------------
    Component {
        id: source
        Column {
            id: formulaire
            objectName: "etapeSource"
            spacing: 20
            property bool masque: true
            Text {
                width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: page.edition ? L10n.messages.onboardingEditTitle : L10n.messages.onboardingSourceTitle
                color: TorvPalette.texte; font.pixelSize: 26; font.weight: Font.Bold
            }
            Text {
                objectName: "notice"
                visible: page.notice !== ""
                width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: page.notice; color: page.rouge; font.pixelSize: 13
            }
            GlassPanel {
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 16

                    // The kind switch, worked by pointer only.
                    Rectangle {
                        objectName: "choixDuGenre"
                        width: parent.width; height: 44; radius: 22
                        color: "transparent"; border.width: 1; border.color: TorvPalette.filet
                        Row {
                            anchors.fill: parent; anchors.margins: 4
                            Repeater {
                                model: [["xtream", L10n.messages.onboardingKindXtream], ["m3u", L10n.messages.onboardingKindM3u]]
                                Rectangle {
                                    id: genre
                                    required property var modelData
                                    objectName: "genre_" + modelData[0]
                                    readonly property bool choisi: page.genre === modelData[0]
                                    width: parent.width / 2; height: parent.height; radius: 18
                                    color: choisi ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
                                    border.width: choisi ? 1 : 0; border.color: Qt.rgba(1, 1, 1, 0.3)
                                    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
                                    Text {
                                        anchors.centerIn: parent
                                        text: genre.modelData[1]; font.pixelSize: 14; font.weight: Font.DemiBold
                                        color: parent.choisi ? TorvPalette.texte : TorvPalette.texteTertiaire
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: page.choisirGenre(genre.modelData[0])
                                    }
                                }
                            }
                        }
                    }

                    Champ {
                        objectName: "serveur"
                        visible: page.genre === "xtream"
                        libelle: L10n.messages.onboardingServerLabel; indice: L10n.messages.onboardingServerHint
                        text: page.serveur; auto: page.genre === "xtream"
                        onEdite: (t) => page.serveur = t
                    }
                    Champ {
                        objectName: "utilisateur"
                        visible: page.genre === "xtream"
                        libelle: L10n.messages.onboardingUserLabel; indice: L10n.messages.onboardingUserHint
                        text: page.utilisateur
                        onEdite: (t) => page.utilisateur = t
                    }
                    Champ {
                        objectName: "motDePasse"
                        visible: page.genre === "xtream"
                        libelle: L10n.messages.onboardingPasswordLabel; indice: "••••••••"
                        text: page.motDePasse
                        masque: formulaire.masque; avecOeil: true
                        onEdite: (t) => page.motDePasse = t
                        onOeil: formulaire.masque = !formulaire.masque
                        onEntree: page.soumettre()
                    }
                    Champ {
                        objectName: "m3u"
                        visible: page.genre === "m3u"
                        libelle: L10n.messages.onboardingM3uLabel; indice: L10n.messages.onboardingM3uHint
                        text: page.m3u; auto: page.genre === "m3u"
                        onEdite: (t) => page.m3u = t
                    }
                    Champ {
                        objectName: "epg"
                        visible: page.genre === "m3u"
                        libelle: L10n.messages.onboardingEpgLabel; indice: L10n.messages.onboardingEpgHint
                        text: page.epg
                        onEdite: (t) => page.epg = t
                        onEntree: page.soumettre()
                    }

                    // The error box.
                    Rectangle {
                        objectName: "boiteDErreur"
                        visible: page.erreur !== ""
                        width: parent.width
                        height: boite.implicitHeight + 24
                        radius: 10
                        color: Qt.rgba(1, 0.36, 0.36, 0.10)
                        border.width: 1; border.color: Qt.rgba(1, 0.36, 0.36, 0.35)
                        onVisibleChanged: if (visible) Qt.callLater(function() { page.garderEnVue(valider) })
                        onHeightChanged: if (visible) Qt.callLater(function() { page.garderEnVue(valider) })
                        Column {
                            id: boite
                            x: 12; y: 12; width: parent.width - 24
                            spacing: 8
                            Text {
                                objectName: "erreur"
                                width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                                text: page.erreur; color: page.rouge; font.pixelSize: 13
                            }
                            Text {
                                objectName: "boutonDetails"
                                visible: page.details !== ""
                                text: (page.detailsOuverts ? "\u25BE " : "\u25B8 ") + L10n.messages.onboardingDetails
                                color: TorvPalette.texteSecondaire; font.pixelSize: 12
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: page.detailsOuverts = !page.detailsOuverts
                                }
                            }
                            TextEdit {
                                objectName: "details"
                                visible: page.details !== "" && page.detailsOuverts
                                width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                                readOnly: true; selectByMouse: true
                                text: page.details; color: TorvPalette.texteTertiaire; font.pixelSize: 12
                            }
                        }
                    }

                    Bouton {
                        id: valider
                        objectName: "valider"
                        width: parent.width
                        enabled: !page.occupe
                        text: page.occupe ? L10n.messages.onboardingStopping
                                          : (page.edition ? L10n.messages.onboardingSubmitEdit : L10n.messages.onboardingSubmitAdd)
                        onClicked: page.soumettre()
                    }
                    Bouton {
                        objectName: "annulerEdition"
                        visible: page.depuisLesReglages
                        forme: 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: L10n.messages.commonCancel
                        onClicked: page.annulerEdition()
                    }
                }
            }
            Text {
                width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: L10n.messages.onboardingNoContent; color: TorvPalette.texteTertiaire; font.pixelSize: 12
            }
        }
    }
}
