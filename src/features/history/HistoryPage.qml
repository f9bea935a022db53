import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// "/history": what the active profile watched or started, newest first, under
// one header per calendar day; a tile opens the film's or the series' record.
Rectangle {
    id: page
    objectName: "HistoryPage"
    readonly property bool fr: L10n.francais
    readonly property real k: TorvSalon.facteur
    readonly property real largeurFenetre: Window.width > 0 ? Window.width : width
    readonly property real m: Theme.page(largeurFenetre)
    readonly property real haut: TorvChromeSysteme.hautDePage
    color: "#0B0A0F"

    HistoryPageState { id: etat }

    TorvPageHead {
        id: tete
        objectName: "teteDeLHistorique"
        x: page.m
        y: page.haut + 8
        width: page.width - 2 * page.m
        titre: L10n.messages.commonHistory
        kicker: L10n.messages.historyYourProfile
        fait: etat.fait
    }

    // Below the head and its 20 px.
    Item {
        id: reste
        y: tete.y + tete.height + 20
        width: page.width
        height: Math.max(0, page.height - y)

        EmptyState {
            objectName: "historiqueVide"
            anchors.fill: parent
            visible: etat.forme === "vide"
            icone: "history"
            titre: L10n.messages.historyNothingWatchedYet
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

        ListView {
            id: liste
            objectName: "listeDeLHistorique"
            x: page.m
            width: parent.width - 2 * page.m
            height: parent.height
            visible: etat.forme === "liste"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Arrows belong to the focus traversal, not to the list's current item;
            // Up and Down go entry by entry, the next one built when it is not yet.
            keyNavigationEnabled: false
            Parcours.rangees: true
            cacheBuffer: 800
            reuseItems: false
            model: etat.elements
            footer: Item { width: 1; height: 40 }
            delegate: Loader {
                id: element
                required property var modelData
                width: ListView.view.width
                sourceComponent: modelData.entete !== "" ? enTete : tuile
                Component {
                    id: enTete
                    Text {
                        objectName: "jour:" + element.modelData.entete
                        width: element.width
                        topPadding: element.modelData.premier ? 0 : 26
                        bottomPadding: 10
                        textFormat: Text.PlainText
                        text: element.modelData.entete
                        elide: Text.ElideRight
                        font: TorvSalon.texte.titleLarge.police
                        color: TorvSalon.texte.titleLarge.couleur
                    }
                }
                Component {
                    id: tuile
                    HistoryTile {
                        width: element.width
                        e: element.modelData
                    }
                }
            }
        }
    }

    // One entry: thumbnail, title, episode tag, status and time; wide or compact by the room left.
    component HistoryTile: Item {
        id: t
        property var e: ({})
        readonly property bool avecEtiquette: (e.etiquette || "") !== ""
        readonly property real largeurContenu: width - 10
        readonly property bool large: etat.large(largeurContenu, avecEtiquette)
        property bool lit: false
        objectName: "tuile:" + e.index
        implicitHeight: boite.height + 6
        height: implicitHeight

        function ouvrir() {
            if (t.e.ouvrable)
                etat.ouvrir(page, t.e.index)
        }

        Rectangle {
            id: boite
            width: t.width
            height: (t.large ? 63 : Math.max(47.25, colonneCompacte.implicitHeight)) + 10
            radius: 12
            color: t.lit ? "#14F4F2F8" : "#00F4F2F8"
            border.width: 1
            border.color: t.lit ? "#2A2733" : "#002A2733"
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
            Behavior on border.color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }

            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: t.e.ouvrable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onEntered: t.lit = true
                onExited: t.lit = false
                onClicked: t.ouvrir()
            }

            TorvFocusable {
                id: focusable
                objectName: "focusable:" + t.e.index
                anchors.fill: parent
                rayon: 12
                zoom: false
                peutFocaliser: !!t.e.ouvrable
                onActive: t.ouvrir()

                // 3 px inside the wrapper, 2 more: 5 on every side.
                Item {
                    x: 2
                    y: 2
                    width: parent.width - 4
                    height: parent.height - 4

                    Item {
                        id: vignette
                        width: t.large ? 112 : 84
                        height: t.large ? 63 : 47.25
                        anchors.verticalCenter: parent.verticalCenter
                        layer.enabled: true
                        layer.effect: OpacityMask {
                            maskSource: Rectangle { width: vignette.width; height: vignette.height; radius: 6 }
                        }
                        Rectangle { anchors.fill: parent; color: "#14131A" }
                        TorvImage {
                            objectName: "vignette"
                            anchors.fill: parent
                            adresse: t.e.image || ""
                            titre: t.e.titre || ""
                            largeurDecodage: vignette.width
                        }
                    }

                    // Wide: title and tag on one baseline, status, time on the right.
                    Item {
                        visible: t.large
                        x: vignette.width + 16
                        width: parent.width - x
                        height: parent.height
                        Text {
                            id: titreLarge
                            objectName: "titre"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, parent.width - 16 - 90 - 18 - 42
                                            - (t.avecEtiquette ? 8 + etiquetteLarge.implicitWidth : 0))
                            textFormat: Text.PlainText
                            text: t.e.titre || ""
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: "Outfit"
                            font.pointSize: 14.5 * 0.75
                            font.weight: Font.DemiBold
                            color: "#F4F2F8"
                        }
                        Text {
                            id: etiquetteLarge
                            objectName: "etiquette"
                            visible: t.avecEtiquette
                            x: titreLarge.width + 8
                            anchors.baseline: titreLarge.baseline
                            textFormat: Text.PlainText
                            text: t.e.etiquette || ""
                            font.family: "Outfit"
                            font.pointSize: 12.5 * 0.75
                            font.weight: Font.DemiBold
                            color: "#A9A3B8"
                        }
                        Statut {
                            e: t.e
                            x: parent.width - 42 - 18 - 90
                            width: 90
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Heure {
                            e: t.e
                            x: parent.width - 42
                            width: 42
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }

                    // Compact: the title over a row of the tag, the status and the time.
                    Column {
                        id: colonneCompacte
                        visible: !t.large
                        x: vignette.width + 16
                        width: parent.width - x
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Text {
                            objectName: "titre"
                            width: parent.width
                            textFormat: Text.PlainText
                            text: t.e.titre || ""
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: "Outfit"
                            font.pointSize: 14.5 * 0.75
                            font.weight: Font.DemiBold
                            color: "#F4F2F8"
                        }
                        Row {
                            id: rangeeCompacte
                            width: parent.width
                            Text {
                                id: etiquetteCompacte
                                visible: t.avecEtiquette
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: t.e.etiquette || ""
                                font.family: "Outfit"
                                font.pointSize: 12.5 * 0.75
                                font.weight: Font.DemiBold
                                color: "#A9A3B8"
                            }
                            Item { visible: t.avecEtiquette; width: 10; height: 1 }
                            Statut {
                                e: t.e
                                anchors.verticalCenter: parent.verticalCenter
                                // The status gives way first.
                                width: Math.max(0, Math.min(90, rangeeCompacte.width - 12 - heureCompacte.width
                                                            - (t.avecEtiquette ? etiquetteCompacte.implicitWidth + 10 : 0)))
                            }
                            Item { width: 12; height: 1 }
                            Heure { id: heureCompacte; e: t.e }
                        }
                    }
                }
            }
        }
    }

    component Statut: Item {
        id: statut
        property var e: ({})
        implicitHeight: e.vu ? badge.implicitHeight : 3.5
        height: implicitHeight
        clip: true
        WatchedBadge {
            id: badge
            visible: !!statut.e.vu
            anchors.verticalCenter: parent.verticalCenter
            label: L10n.messages.detailWatched
        }
        TorvProgress {
            objectName: "progression"
            visible: !statut.e.vu
            width: Math.min(90, statut.width)
            anchors.verticalCenter: parent.verticalCenter
            hauteur: 3.5
            piste: "#1FF4F2F8"
            fraction: statut.e.progression || 0
        }
    }

    component Heure: Text {
        property var e: ({})
        objectName: "heure"
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: e.heure || ""
        font.family: "Outfit"
        font.pointSize: 12.5 * 0.75
        font.weight: Font.Medium
        color: "#A9A3B8"
    }

    component WatchedBadge: Rectangle {
        id: b
        property string label
        objectName: "badgeVu"
        implicitWidth: rangee.implicitWidth + 18
        implicitHeight: rangee.implicitHeight + 8
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: "#3AF4F2F8"
        Row {
            id: rangee
            anchors.centerIn: parent
            spacing: 5
            IconeRonde {
                anchors.verticalCenter: parent.verticalCenter
                nom: "check"
                taille: 13
                couleur: "#D9D5E3"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: b.label
                font.family: "Outfit"
                font.pointSize: 11.5 * 0.75
                font.weight: Font.DemiBold
                color: "#D9D5E3"
            }
        }
    }
}
