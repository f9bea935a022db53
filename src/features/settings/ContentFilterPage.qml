import QtQuick
import QtQuick.Controls.Basic as C
import Quelso

// "/settings/content/:sourceId": which live, film and series categories of
// one source the whole program shows. A tap shows its change at once; the
// stored state follows once the fresh data of the kind is in.
FocusScope {
    id: page
    objectName: "ContentFilterPage"

    property int sourceId: -1
    readonly property bool fr: L10n.francais
    // In the living-room display the page grows with the other settings pages.
    readonly property real k: TorvSalon.facteur
    readonly property bool compact: height < 524
    readonly property real marge: Theme.page(Window.width > 0 ? Window.width : width)
    readonly property real haut: TorvChromeSysteme.hautDePage

    EtatDuFiltre {
        id: etat
        sourceId: page.sourceId
    }

    readonly property var onglets: [
        { icone: "live_tv", libelle: L10n.messages.homeTvChannels },
        { icone: "movie", libelle: L10n.messages.shellMovies },
        { icone: "video_library", libelle: L10n.messages.shellSeries }]

    EmptyState {
        objectName: "sourceIntrouvable"
        anchors.fill: parent
        visible: !etat.trouvee
        icone: "dns"
        titre: L10n.messages.settingsSourceNotFound
        texte: L10n.messages.settingsThisSourceMayHaveBeen
        bouton: Component {
            TorvFocusable {
                objectName: "ouvrirLesReglages"
                zoom: false
                rayon: 22
                onActive: TorvRouteur.go("/settings/sources")
                Rectangle {
                    implicitWidth: rangBouton.implicitWidth + 36
                    implicitHeight: 44
                    radius: 22
                    color: "#F4F2F8"
                    Row {
                        id: rangBouton
                        anchors.centerIn: parent
                        spacing: 8
                        IconeRonde { nom: "dns"; taille: 18; couleur: "#0B0A0F"; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: L10n.messages.settingsOpenSettings
                            font.family: "Outfit"; font.pixelSize: 14; font.weight: Font.Medium
                            color: "#0B0A0F"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: TorvRouteur.go("/settings/sources")
                    }
                }
            }
        }
    }

    component BoutonTexte: TorvFocusable {
        id: b
        property string texte
        property string icone
        property bool actif: true
        signal clic()
        zoom: false
        rayon: 18 * page.k
        peutFocaliser: actif
        opacity: actif ? 1 : 0.4
        onActive: if (actif) clic()
        Rectangle {
            implicitWidth: rangB.implicitWidth + 24 * page.k
            implicitHeight: 36 * page.k
            radius: height / 2
            color: zoneB.containsMouse && b.actif ? "#1C1A24" : "transparent"
            Row {
                id: rangB
                anchors.centerIn: parent
                spacing: 6 * page.k
                IconeRonde { nom: b.icone; taille: 16 * page.k; couleur: "#F4F2F8"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: b.texte
                    font.family: "Outfit"; font.pixelSize: 14 * page.k; font.weight: Font.Medium
                    color: "#F4F2F8"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                id: zoneB
                anchors.fill: parent
                enabled: b.actif
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: b.clic()
            }
        }
    }

    component TabPill: TorvFocusable {
        id: pilule
        property string icone
        property string libelle
        property bool choisie: false
        signal touchee()
        zoom: true
        rayon: 20 * page.k
        onActive: touchee()
        Rectangle {
            implicitWidth: rangP.implicitWidth + 28 * page.k
            implicitHeight: 40 * page.k
            radius: height / 2
            color: pilule.choisie ? "#26FFFFFF" : "transparent"
            border.width: 1
            border.color: pilule.choisie ? "#66FFFFFF" : "#2A2733"
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
            Behavior on border.color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
            Row {
                id: rangP
                anchors.centerIn: parent
                spacing: 8 * page.k
                IconeRonde { nom: pilule.icone; taille: 17 * page.k; couleur: pilule.choisie ? "#F4F2F8" : "#8C8699"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: pilule.libelle
                    font.family: "Outfit"; font.pixelSize: 14 * page.k; font.weight: Font.DemiBold
                    color: pilule.choisie ? "#F4F2F8" : "#8C8699"
                    anchors.verticalCenter: parent.verticalCenter
                    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: pilule.touchee()
            }
        }
    }

    component RangeeCategorie: Item {
        id: r
        property string nom
        property string elements
        property bool visibleDansLApp: true
        signal change(bool masquee)
        height: ligne.implicitHeight + (page.compact ? 12 : 8) * page.k
        Rectangle {
            anchors.fill: parent
            color: zoneR.containsMouse ? "#0FFFFFFF" : "transparent"
        }
        MouseArea {
            id: zoneR
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: r.change(r.visibleDansLApp)
        }
        Row {
            id: ligne
            x: 12 * page.k
            width: parent.width - 24 * page.k
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10 * page.k
            // The tick box grows with the page in the living-room display.
            Item {
                id: caseDeCoche
                width: coche.width * page.k
                height: coche.height * page.k
                anchors.verticalCenter: parent.verticalCenter
                C.CheckBox {
                    id: coche
                    objectName: "coche:" + r.nom
                    checked: r.visibleDansLApp
                    padding: page.compact ? 0 : 6
                    scale: page.k
                    transformOrigin: Item.TopLeft
                    onToggled: {
                        const v = checked
                        checked = Qt.binding(() => r.visibleDansLApp)
                        r.change(!v)
                    }
                }
            }
            Text {
                width: ligne.width - caseDeCoche.width - compte.width - 20 * page.k
                anchors.verticalCenter: parent.verticalCenter
                text: r.nom
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15 * page.k
                color: r.visibleDansLApp ? "#F4F2F8" : "#6E6979"
            }
            Text {
                id: compte
                anchors.verticalCenter: parent.verticalCenter
                text: r.elements
                textFormat: Text.PlainText
                font.pixelSize: 13 * page.k
                color: "#8C8699"
            }
        }
    }

    Flickable {
        id: defilement
        objectName: "defilementDuFiltre"
        anchors.fill: parent
        visible: etat.trouvee
        contentHeight: colonne.height
        topMargin: page.haut + 8
        contentY: -topMargin
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true

        Column {
            id: colonne
            x: page.marge
            width: page.width - 2 * page.marge

            // Header.
            Item {
                width: parent.width
                height: Math.max(retour.height, titres.height)
                TorvFocusable {
                    id: retour
                    objectName: "retourAuContenu"
                    zoom: false
                    rayon: 18 * page.k
                    onActive: TorvRouteur.go("/settings/content")
                    Rectangle {
                        implicitWidth: 36 * page.k; implicitHeight: 36 * page.k; radius: height / 2
                        color: zoneRetour.containsMouse ? "#1FFFFFFF" : "transparent"
                        Text { anchors.centerIn: parent; text: "\u2190"; font.pixelSize: 22 * page.k; color: TorvPalette.texte }
                        MouseArea {
                            id: zoneRetour
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: TorvRouteur.go("/settings/content")
                            Infobulle {
                                visible: zoneRetour.containsMouse
                                text: L10n.messages.settingsBackToSettings
                            }
                        }
                    }
                }
                Column {
                    id: titres
                    x: retour.width + 12 * page.k
                    width: parent.width - x - resume.width - 12 * page.k
                    Text {
                        width: parent.width
                        text: L10n.messages.settingsSourceContent
                              + (page.compact ? "  ·  " + etat.nomDeSource : "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "Outfit"
                        font.pixelSize: (page.compact ? 20 : 28) * page.k
                        font.weight: Font.DemiBold
                        color: "#F4F2F8"
                    }
                    Text {
                        visible: !page.compact
                        width: parent.width
                        text: etat.nomDeSource
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15 * page.k
                        color: "#8C8699"
                    }
                }
                Text {
                    id: resume
                    objectName: "resumeDuFiltre"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: etat.resume
                    textFormat: Text.PlainText
                    font.pixelSize: 14 * page.k
                    color: "#B5B0C2"
                }
            }

            Item { width: 1; height: (page.compact ? 6 : 18) * page.k }

            // Notice.
            Rectangle {
                objectName: "noticeDuFiltre"
                width: parent.width
                height: page.compact ? notice.implicitHeight : notice.implicitHeight + 24 * page.k
                radius: 12 * page.k
                color: page.compact ? "transparent" : "#14FFFFFF"
                border.width: page.compact ? 0 : 1
                border.color: "#2A2733"
                IconeRonde {
                    id: infoIcone
                    x: page.compact ? 0 : 12 * page.k
                    anchors.verticalCenter: parent.verticalCenter
                    nom: "info_outline"
                    taille: (page.compact ? 14 : 18) * page.k
                    couleur: "#B5B0C2"
                }
                Text {
                    id: notice
                    x: infoIcone.x + infoIcone.width + 8 * page.k
                    width: parent.width - x - (page.compact ? 0 : 12 * page.k)
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.messages.settingsHidingIsInstantAndReversible
                    textFormat: Text.PlainText
                    wrapMode: page.compact ? Text.NoWrap : Text.Wrap
                    elide: page.compact ? Text.ElideRight : Text.ElideNone
                    font.pixelSize: (page.compact ? 12 : 14) * page.k
                    color: "#B5B0C2"
                }
            }

            Item { width: 1; height: (page.compact ? 6 : 16) * page.k }

            // Tabs and bulk actions.
            Flow {
                width: parent.width
                spacing: 8 * page.k
                Repeater {
                    model: page.onglets
                    delegate: TabPill {
                        required property var modelData
                        required property int index
                        objectName: "onglet:" + index
                        // The page opens with the focus on its tab, where the remote goes on.
                        autofocus: index === etat.onglet
                        icone: modelData.icone
                        libelle: modelData.libelle
                        choisie: etat.onglet === index
                        onTouchee: etat.onglet = index
                    }
                }
                Row {
                    visible: etat.occupe
                    objectName: "applicationDuFiltre"
                    spacing: 8 * page.k
                    height: 40 * page.k
                    C.BusyIndicator { width: 16 * page.k; height: 16 * page.k; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: L10n.messages.settingsApplyingFilter
                        color: "#B5B0C2"; font.pixelSize: 14 * page.k
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                BoutonTexte {
                    objectName: "toutAfficher"
                    visible: !etat.occupe
                    icone: "visibility"
                    texte: L10n.messages.settingsShowAll
                    actif: etat.visibles !== etat.total
                    onClic: etat._setAll(etat.genre, false)
                }
                BoutonTexte {
                    objectName: "toutMasquer"
                    visible: !etat.occupe
                    icone: "visibility_off"
                    texte: L10n.messages.settingsHideAll
                    actif: etat.visibles !== 0
                    onClic: etat._setAll(etat.genre, true)
                }
            }

            Item { width: 1; height: (page.compact ? 6 : 10) * page.k }

            // List.
            EmptyState {
                objectName: "aucuneCategorie"
                visible: etat.total === 0
                width: parent.width
                height: visible ? Math.max(200, page.height - colonne.y - y - page.haut) : 0
                icone: "category"
                titre: L10n.messages.settingsNoCategories
                texte: L10n.messages.settingsThisSourceHasNoContent
            }
            Rectangle {
                visible: etat.total > 0
                width: parent.width
                height: liste.height
                radius: 12
                color: "#0CFFFFFF"
                border.width: 1
                border.color: "#2A2733"
                Column {
                    id: liste
                    width: parent.width
                    Repeater {
                        model: etat.categories
                        delegate: Column {
                            id: categorieMontree
                            required property categorieDuFiltre modelData
                            required property int index
                            width: liste.width
                            Rectangle { visible: categorieMontree.index > 0; width: parent.width; height: 1; color: "#22202A" }
                            RangeeCategorie {
                                objectName: "categorie:" + categorieMontree.modelData.catId
                                width: parent.width
                                nom: categorieMontree.modelData.nom
                                elements: categorieMontree.modelData.elements
                                visibleDansLApp: categorieMontree.modelData.visible
                                onChange: masquee => etat._setHidden(etat.genre, categorieMontree.modelData.catId, masquee)
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 24 }
        }
    }
}
