import QtQuick
import Quelso

// "/settings/downloads": the offline downloads, newest first, with the state
// of each, the running one's progress, watch (a finished film), retry
// (failed rows) and delete (after a confirmation).
SettingsSubPage {
    id: page
    objectName: "DownloadsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.downloadsDownloads
    route: "/settings/downloads"

    DownloadsPageState { id: etat }

    readonly property var lignes: etat.lignes

    // A file gone is a new download away: delete asks first.
    function demanderSuppression(d) {
        const type = d.type
        const cle = d.cle
        dialogueDeSuppression.titre = L10n.messages.downloadsDeleteThisDownload
        dialogueDeSuppression.corps = L10n.messages.downloadsWillBeRemoved(d.titre)
        TorvCouches.ouvrirDialogue(dialogueDeSuppression.composant, page, function(v) {
            if (v === true)
                etat.remove(type, cle)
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

    Column {
        objectName: "listeDesTelechargements"
        width: parent ? parent.width : 0
        visible: page.lignes.length > 0
        Repeater {
            model: page.lignes
            DownloadRow {
                required property ligneDeTelechargement modelData
                width: parent ? parent.width : 0
                d: modelData
            }
        }
    }

    Item {
        objectName: "telechargementsVides"
        visible: page.lignes.length === 0
        width: parent ? parent.width : 0
        height: visible ? 40 + vide.height : 0
        EmptyState {
            id: vide
            objectName: "videDesTelechargements"
            y: 40
            width: parent.width
            height: 360
            icone: "download"
            titre: L10n.messages.downloadsNothingDownloaded
            texte: L10n.messages.downloadsFromAMoviePage
            bouton: Component {
                BoutonPlein {
                    objectName: "parcourirLesFilms"
                    zoom: false
                    icone: "movie"
                    libelle: L10n.messages.historyBrowseMovies
                    onActive: TorvRouteur.go("/movies")
                }
            }
        }
    }

    // One download: status icon, title, subtitle, progress line while running,
    // status text; watch when a film is done, retry when failed, delete always.
    // The row itself takes no press.
    component DownloadRow: Item {
        id: rangee
        property ligneDeTelechargement d
        objectName: "telechargement:" + d.cle
        implicitHeight: boite.height + 10
        height: implicitHeight

        Rectangle {
            id: boite
            width: rangee.width
            height: contenu.height + 28
            radius: 20
            color: "#1C1A24"
            border.width: 1
            border.color: "#2A2733"

            Row {
                id: contenu
                x: 16
                y: 14
                width: parent.width - 32
                IconeRonde {
                    objectName: "iconeDuStatut"
                    anchors.verticalCenter: parent.verticalCenter
                    nom: rangee.d.icone || ""
                    taille: 20
                    couleur: rangee.d.erreur ? "#FF5C5C" : "#A9A3B8"
                }
                Item { width: 14; height: 1 }
                Column {
                    id: colonne
                    anchors.verticalCenter: parent.verticalCenter
                    width: contenu.width - 20 - 14 - (regarder.visible ? regarder.width : 0)
                           - (reessayer.visible ? reessayer.width : 0) - supprimer.width
                    Text {
                        objectName: "titreDuTelechargement"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: rangee.d.titre || ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: TorvSalon.texte.titleMedium.police
                        color: TorvSalon.texte.titleMedium.couleur
                    }
                    Text {
                        visible: (rangee.d.sousTitre || "") !== ""
                        width: parent.width
                        textFormat: Text.PlainText
                        text: rangee.d.sousTitre || ""
                        elide: Text.ElideRight
                        font: TorvSalon.texte.bodySmall.police
                        color: TorvSalon.texte.bodySmall.couleur
                    }
                    Item { width: 1; height: 6 }
                    TorvTraitProgression {
                        objectName: "traitDuTelechargement"
                        visible: !!rangee.d.enCours
                        width: parent.width
                        height: 4
                        fraction: rangee.d.progressionConnue ? rangee.d.progression : 0
                        remplissage: rangee.d.progressionConnue ? "#9B7BFF" : "#8C8699"
                    }
                    Text {
                        objectName: "statutDuTelechargement"
                        width: parent.width
                        topPadding: 4
                        textFormat: Text.PlainText
                        text: rangee.d.texte || ""
                        elide: Text.ElideRight
                        font: TorvSalon.texte.bodySmall.police
                        color: rangee.d.erreur ? "#FF5C5C" : TorvSalon.texte.bodySmall.couleur
                    }
                }
                BoutonDIcone {
                    id: regarder
                    objectName: "regarder"
                    visible: !!rangee.d.ouvrable
                    anchors.verticalCenter: parent.verticalCenter
                    icone: "play_arrow"
                    couleur: "#F4F2F8"
                    infobulle: L10n.messages.liveWatch
                    onActive: etat.ouvrir(page, rangee.d.type, rangee.d.cle)
                }
                BoutonDIcone {
                    id: reessayer
                    objectName: "reessayer"
                    visible: !!rangee.d.erreur
                    anchors.verticalCenter: parent.verticalCenter
                    icone: "refresh"
                    couleur: "#F4F2F8"
                    infobulle: L10n.messages.playerErrorRetry
                    onActive: etat.retry(rangee.d.type, rangee.d.cle)
                }
                BoutonDIcone {
                    id: supprimer
                    objectName: "supprimer"
                    anchors.verticalCenter: parent.verticalCenter
                    icone: "delete"
                    couleur: "#A9A3B8"
                    infobulle: L10n.messages.profilesDelete
                    onActive: page.demanderSuppression(rangee.d)
                }
            }
        }
    }

    component BoutonDIcone: TorvFocusable {
        id: bouton
        property string icone
        property color couleur
        property string infobulle
        zoom: false
        rayon: 20
        width: 46
        height: 46
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: zone.containsMouse ? "#14F4F2F8" : "transparent"
            IconeRonde {
                anchors.centerIn: parent
                nom: bouton.icone
                taille: 19
                couleur: bouton.couleur
            }
            MouseArea {
                id: zone
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: bouton.active()
                Infobulle {
                    visible: zone.containsMouse
                    text: bouton.infobulle
                }
            }
        }
    }
}
