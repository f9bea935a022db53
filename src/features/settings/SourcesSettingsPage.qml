import QtQuick
import QtQuick.Controls.Basic as C
import Quelso

// "/settings/sources": one card per source (refresh, edit, delete), the tiles
// that add a new one, the automatic refresh and the TMDB attribution.
SettingsSubPage {
    id: page
    objectName: "SourcesSettingsPage"
    title: "Sources"
    route: "/settings/sources"

    readonly property bool fr: L10n.francais

    EtatDesSources {
        id: etat
        onFini: message => TorvCouches.message(page, message)
        onPerteConnue: (id, nom, perte) => page.demanderConfirmation(id, nom, perte)
    }

    // The dialog opens once the loss summary is known.
    function confirmerSuppression(id) {
        etat.preparerSuppression(id)
    }

    // What goes, then what stays, each said once: with a loss summary the
    // second paragraph names everything that is kept, history included.
    function demanderConfirmation(id, nom, perte) {
        const retire = L10n.messages.settingsSourceWillBeRemoved(nom)
        const corps = perte === ""
            ? retire + L10n.messages.settingsYourWatchHistoryIsKept
            : retire + "\n\n"
              + L10n.messages.settingsSourceAlsoErasesCatalogue(perte)
        dialogueDeSuppression.titre = L10n.messages.settingsDeleteThisSource
        dialogueDeSuppression.corps = corps
        TorvCouches.ouvrirDialogue(dialogueDeSuppression.composant, page, function(v) {
            if (v === true)
                etat.supprimer(id)
        })
    }

    QtObject {
        id: dialogueDeSuppression
        property string titre
        property string corps
        property Component composant: Component {
            TorvFenetre {
                objectName: "dialogueDeSuppression"
                titre: dialogueDeSuppression.titre
                corps: dialogueDeSuppression.corps
                actions: [{ texte: L10n.messages.commonCancel, valeur: false, premier: true },
                          { texte: L10n.messages.profilesDelete, valeur: true, couleur: "#FF5C5C" }]
            }
        }
    }

    component BoutonContour: TorvFocusable {
        id: bouton
        property string texte
        property bool actif: true
        property string infobulle
        signal clic()
        zoom: false
        rayon: 22
        peutFocaliser: actif
        opacity: actif ? 1 : 0.4
        onActive: if (actif) clic()
        Rectangle {
            implicitWidth: libelle.implicitWidth + 36
            implicitHeight: 44
            radius: 22
            color: zone.containsMouse && bouton.actif ? "#1C1A24" : "transparent"
            border.width: 1
            border.color: "#3A3645"
            Text {
                id: libelle
                anchors.centerIn: parent
                text: bouton.texte
                textFormat: Text.PlainText
                font.family: "Outfit"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: "#F4F2F8"
            }
            MouseArea {
                id: zone
                anchors.fill: parent
                hoverEnabled: true
                enabled: bouton.actif
                cursorShape: Qt.PointingHandCursor
                onClicked: bouton.clic()
                Infobulle {
                    visible: bouton.infobulle !== "" && zone.containsMouse
                    text: bouton.infobulle
                }
            }
        }
    }

    Text {
        x: 12
        width: parent.width - 12
        text: L10n.messages.settingsQuelsosContentComesFromYour
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: TorvSalon.texte.bodyMedium.police.family
        font.pixelSize: TorvSalon.texte.bodyMedium.police.pixelSize
        color: "#8C8699"
        bottomPadding: 16
    }

    Repeater {
        // Kept by source: counts and states change a card's texts in place,
        // never the card or its buttons.
        model: etat.modeleDesCartes
        delegate: Item {
            id: place
            required property var sourceId
            required property string nom
            required property string monogramme
            required property string badge
            required property string importe
            required property string valeur
            required property string attente
            required property bool suppression
            width: parent ? parent.width : 0
            height: carte.height + 12

            Rectangle {
                id: carte
                objectName: "carte:" + place.nom
                width: parent.width
                height: rangee.height + 24
                radius: 20
                color: "#14131A"
                border.width: 1
                border.color: "#22202A"
                Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

                SettingsRow {
                    id: rangee
                    x: 20; y: 12
                    width: carte.width - 28
                    readonly property bool avecMonogramme: width >= 480
                    title: place.nom
                    subtitle: place.importe
                    value: place.valeur
                    avecTap: true
                    onTap: if (!place.suppression) TorvRouteur.go("/settings/content/" + place.sourceId)
                    badge: Component {
                        Rectangle {
                            implicitWidth: marque.implicitWidth + 18
                            implicitHeight: marque.implicitHeight + 6
                            radius: height / 2
                            color: "transparent"
                            border.width: 1
                            border.color: "#3A3645"
                            Text {
                                id: marque
                                anchors.centerIn: parent
                                text: place.badge
                                font.pixelSize: 11
                                color: "#8C8699"
                            }
                        }
                    }
                    leading: avecMonogramme ? monogramme : null
                    Component {
                        id: monogramme
                        Rectangle {
                            objectName: "monogramme"
                            width: 56; height: 56; radius: 28
                            color: "#26232F"
                            Text {
                                anchors.centerIn: parent
                                text: place.monogramme
                                textFormat: Text.PlainText
                                font.family: "Outfit"
                                font.pixelSize: 20
                                font.weight: Font.Medium
                                color: "#D9D5E3"
                            }
                        }
                    }
                    trailing: Component {
                      Item {
                        implicitWidth: contenu.implicitWidth + suppr.implicitWidth + actu.width + modif.implicitWidth + 24
                        implicitHeight: boutons.implicitHeight
                        Flow {
                            id: boutons
                            width: parent.width
                            spacing: 8
                            layoutDirection: Qt.RightToLeft
                            BoutonContour {
                                id: suppr
                                objectName: "supprimer:" + place.nom
                                texte: "\u{1F5D1}"
                                infobulle: L10n.messages.settingsDeleteSource
                                actif: !place.suppression
                                onClic: page.confirmerSuppression(place.sourceId)
                            }
                            BoutonContour {
                                id: modif
                                texte: L10n.messages.profilesEdit
                                infobulle: L10n.messages.onboardingEditTitle
                                actif: !place.suppression
                                onClic: TorvRouteur.go("/onboarding?edit=" + place.sourceId)
                            }
                            Item {
                                id: actu
                                width: place.attente === "" ? boutonActu.width : attente.width
                                height: 50
                                BoutonContour {
                                    id: boutonActu
                                    objectName: "actualiser:" + place.nom
                                    visible: place.attente === ""
                                    texte: L10n.messages.settingsSourceRefresh
                                    actif: !etat.importEnCours
                                    onClic: etat.actualiser(place.sourceId)
                                }
                                Row {
                                    id: attente
                                    objectName: "attente:" + place.nom
                                    visible: place.attente !== ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    leftPadding: 12; rightPadding: 12
                                    spacing: 10
                                    C.BusyIndicator { width: 16; height: 16; running: attente.visible }
                                    Text {
                                        objectName: "texteDAttente"
                                        text: place.attente
                                        textFormat: Text.PlainText
                                        font.family: TorvSalon.texte.bodySmall.police.family
                                        font.pixelSize: TorvSalon.texte.bodySmall.police.pixelSize
                                        color: TorvSalon.texte.bodySmall.couleur
                                    }
                                }
                            }
                            BoutonContour {
                                id: contenu
                                objectName: "contenu:" + place.nom
                                texte: L10n.messages.settingsContent
                                actif: !place.suppression
                                onClic: TorvRouteur.go("/settings/content/" + place.sourceId)
                            }
                        }
                      }
                    }
                }
            }
        }
    }

    Text {
        x: 12
        text: L10n.messages.settingsAddASource
        font.family: TorvSalon.texte.bodyMedium.police.family
        font.pixelSize: TorvSalon.texte.bodyMedium.police.pixelSize
        color: TorvSalon.texte.bodyMedium.couleur
        topPadding: 12; bottomPadding: 12
    }

    Item {
        id: tuiles
        objectName: "tuilesDAjout"
        width: parent ? parent.width : 0
        readonly property int colonnes: ReglesDesSources.colonnes(width, 2)
        readonly property real largeurTuile: (width - (colonnes - 1) * 12) / colonnes
        height: grille.height + 40
        Flow {
            id: grille
            width: parent.width
            spacing: 12
            Repeater {
                model: [{ icone: "\u2630", titre: "Xtream Codes", texte: L10n.messages.settingsServerUsernameAndPassword, type: "xtream" },
                        { icone: "\u266B", titre: L10n.messages.onboardingKindM3u, texte: L10n.messages.settingsALinkOrAPlaylist, type: "m3u" }]
                delegate: TorvFocusable {
                    id: tuile
                    required property var modelData
                    objectName: "tuile:" + modelData.type
                    width: tuiles.largeurTuile
                    zoom: false
                    rayon: 20
                    onActive: TorvRouteur.go("/onboarding?type=" + modelData.type)
                    Rectangle {
                        anchors.fill: parent
                        implicitHeight: contenuTuile.implicitHeight + 44
                        radius: 20
                        border.width: 1
                        border.color: "#22202A"
                        color: survol.containsMouse || tuile.focalise ? "#1C1A24" : "#14131A"
                        Behavior on color { ColorAnimation { duration: 140 } }
                        Column {
                            id: contenuTuile
                            x: 22; y: 22
                            width: parent.width - 44
                            Rectangle {
                                width: 44; height: 44; radius: 12; color: "#1C1A24"
                                Text { anchors.centerIn: parent; text: tuile.modelData.icone; font.pixelSize: 20; color: "#F4F2F8" }
                            }
                            Item { width: 1; height: 16 }
                            Text { text: tuile.modelData.titre; font.pixelSize: 16; font.weight: Font.Medium; color: "#F4F2F8" }
                            Item { width: 1; height: 4 }
                            Text {
                                width: parent.width
                                text: tuile.modelData.texte
                                wrapMode: Text.Wrap
                                lineHeight: 1.5
                                font.family: TorvSalon.texte.bodySmall.police.family
                                font.pixelSize: TorvSalon.texte.bodySmall.police.pixelSize
                                color: TorvSalon.texte.bodySmall.couleur
                            }
                        }
                        MouseArea {
                            id: survol
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: TorvRouteur.go("/onboarding?type=" + tuile.modelData.type)
                        }
                    }
                }
            }
        }
    }

    SettingsSection {
        title: L10n.messages.settingsRefresh
        SettingsRow {
            title: L10n.messages.settingsAutomaticRefresh
            subtitle: L10n.messages.settingsTheCatalogueRefreshesOnIts
            avecTap: true
            onTap: etat.autoRefresh = !etat.autoRefresh
            trailing: Component {
                SettingsSwitch {
                    value: etat.autoRefresh
                    onBascule: v => etat.autoRefresh = v
                }
            }
        }
    }

    SettingsSection {
        title: L10n.messages.settingsTmdbEnrichedDetails
        SettingsRow {
            title: "Attribution"
            subtitle: L10n.messages.settingsThisProductUsesTheTmdb
        }
    }
}
