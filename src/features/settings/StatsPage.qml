import QtQuick
import Quelso

// "/settings/stats": the active profile's viewing statistics.
SettingsSubPage {
    id: page
    objectName: "StatsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.settingsMyStats
    route: "/settings/stats"

    StatsPageState { id: etat }

    readonly property chiffresDuProfil chiffres: etat.chiffres

    component Chiffre: Item {
        id: chiffre
        property string valeur
        property string libelle
        implicitHeight: carte.implicitHeight + 8
        Rectangle {
            id: carte
            x: 4
            y: 4
            width: chiffre.width - 8
            implicitHeight: colonne.implicitHeight + 36
            height: implicitHeight
            radius: 20
            color: "#1C1A24"
            border.width: 1
            border.color: "#2A2733"
            Column {
                id: colonne
                x: 14
                y: 18
                width: parent.width - 28
                spacing: 4
                Text {
                    objectName: "valeur:" + chiffre.libelle
                    width: parent.width
                    textFormat: Text.PlainText
                    text: chiffre.valeur
                    elide: Text.ElideRight
                    font.family: TorvSalon.texte.displayMedium.police.family
                    font.pixelSize: TorvSalon.texte.displayMedium.police.pixelSize
                    font.weight: Font.DemiBold
                    color: TorvSalon.texte.displayMedium.couleur
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: chiffre.libelle
                    wrapMode: Text.Wrap
                    font: TorvSalon.texte.bodySmall.police
                    color: TorvSalon.texte.bodySmall.couleur
                }
            }
        }
    }

    component Palmares: Column {
        id: palmares
        property string titre
        property var classement: []
        property bool cliquable: false
        visible: classement.length > 0
        width: parent ? parent.width : 0
        Text {
            x: 4
            textFormat: Text.PlainText
            text: palmares.titre
            font: TorvSalon.texte.titleMedium.police
            color: TorvSalon.texte.titleMedium.couleur
            bottomPadding: 10
        }
        Repeater {
            model: palmares.classement
            Item {
                id: ligne
                required property ligneDeClassement modelData
                objectName: "ligne:" + modelData.libelle
                width: palmares.width
                height: 14 + Math.max(libelle.implicitHeight, 6)
                Text {
                    id: libelle
                    x: 4
                    y: 7
                    width: 150
                    textFormat: Text.PlainText
                    text: ligne.modelData.libelle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Outfit"
                    font.pixelSize: 14 // 13.5, whole pixels
                    color: "#F4F2F8"
                }
                Rectangle {
                    id: barre
                    x: libelle.x + 150 + 12
                    width: ligne.width - x - 12 - 28 - 4
                    height: 6
                    radius: 3
                    anchors.verticalCenter: libelle.verticalCenter
                    color: "#2A2733"
                    Rectangle {
                        objectName: "remplissage"
                        height: parent.height
                        radius: 3
                        width: parent.width * ligne.modelData.part
                        color: "#9B7BFF"
                    }
                }
                Text {
                    x: ligne.width - 4 - 28
                    width: 28
                    anchors.verticalCenter: libelle.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    textFormat: Text.PlainText
                    text: String(ligne.modelData.compte)
                    font.family: "Outfit"
                    font.pixelSize: 13 // 12.5, whole pixels
                    color: "#A9A3B8"
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: palmares.cliquable
                    cursorShape: palmares.cliquable ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: etat.ouvrirPersonne(ligne.modelData.libelle)
                }
            }
        }
        Item { width: 1; height: 24 }
    }

    Item {
        objectName: "statistiquesVides"
        visible: etat.forme === "vide"
        width: parent ? parent.width : 0
        height: visible ? 440 : 0
        EmptyState {
            id: vide
            y: 40
            width: parent.width
            height: parent.height - 40
            icone: "insights"
            titre: L10n.messages.settingsMyStats
            texte: L10n.messages.settingsWatchAFewTitlesAnd
            bouton: Component {
                TorvFocusable {
                    objectName: "parcourirLesFilms"
                    zoom: false
                    rayon: 22
                    onActive: TorvRouteur.go("/movies")
                    Rectangle {
                        implicitWidth: texteParcourir.implicitWidth + 18 + 8 + 40
                        implicitHeight: 44
                        radius: 22
                        color: TorvPalette.texte
                        IconeRonde {
                            id: film
                            x: 20
                            anchors.verticalCenter: parent.verticalCenter
                            nom: "movie"
                            taille: 18
                            couleur: TorvPalette.page
                        }
                        Text {
                            id: texteParcourir
                            anchors.left: film.right
                            anchors.leftMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: L10n.messages.historyBrowseMovies
                            font.family: "Outfit"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: TorvPalette.page
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: TorvRouteur.go("/movies")
                        }
                    }
                }
            }
        }
    }

    Column {
        objectName: "statistiques"
        visible: etat.forme === "chiffres"
        width: parent ? parent.width : 0
        Row {
            width: parent.width
            Chiffre { width: parent.width / 2; valeur: page.chiffres.temps; libelle: L10n.messages.settingsWatchTime }
            Chiffre { width: parent.width / 2; valeur: page.chiffres.films; libelle: L10n.messages.settingsMoviesFinished }
        }
        Item { width: 1; height: 12 }
        Row {
            width: parent.width
            Chiffre { width: parent.width / 2; valeur: page.chiffres.episodes; libelle: L10n.messages.settingsEpisodesWatched }
            Chiffre { width: parent.width / 2; valeur: page.chiffres.series; libelle: L10n.messages.settingsSeriesFollowed }
        }
        Item { width: 1; height: 24 }
        Palmares { titre: L10n.messages.settingsYourGenres; classement: page.chiffres.genres }
        Palmares { titre: L10n.messages.settingsYourActors; classement: page.chiffres.acteurs; cliquable: true }
        Palmares { titre: L10n.messages.settingsYourDirectors; classement: page.chiffres.realisateurs; cliquable: true }
    }
}
