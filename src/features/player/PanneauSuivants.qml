import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Quelso

// The up-next panel over the video: a black veil, the tab row ("Infos",
// "Suivants" and the season chip) and either the episode cards or the
// information column. It owns no data: every input comes from the page's
// `panneauDesSuivants()` at each rebuild, and every colour is multiplied by
// the fade curve `t` (no layer over the whole panel). Taps call the page.
//   PanneauSuivants { etat: page; ouvert: page.suivantsOuverts }
Item {
    id: panneau

    required property var etat
    property bool ouvert
    // The fade controller, run linearly over 180 ms; `t` is its ease-out cubic.
    property real marche: 0
    readonly property real t: {
        const m = 1 - Math.max(0, Math.min(1, marche))
        return 1 - m * m * m
    }
    // The playing card's progress follows the timeline's.
    readonly property vueDesSuivants d: (etat.revisionDesSuivants, etat.width, etat.height, L10n.francais, etat.enLecture,
                              etat.progressionRive, etat.panneauDesSuivants())
    readonly property cotesDesSuivants c: d.cotes
    readonly property bool fr: L10n.francais
    readonly property real w: d.largeurCarte
    readonly property real hVignette: w * 9 / 16
    readonly property bool tele: Televiseur.actif

    function teinte(argb, a) {
        return Qt.rgba(((argb >> 16) & 255) / 255, ((argb >> 8) & 255) / 255, (argb & 255) / 255,
                       a * ((argb >>> 24) & 255) / 255 * panneau.t)
    }
    function focalise(zone, place) {
        return d.visible && d.zone === zone && place
    }

    NumberAnimation {
        id: fondu
        target: panneau
        property: "marche"
        easing.type: Easing.Linear
        onFinished: if (panneau.marche <= 0 && !panneau.ouvert) panneau.etat.suivantsEffaces()
    }
    function courir() {
        fondu.stop()
        fondu.to = ouvert ? 1 : 0
        fondu.duration = Math.max(1, 180 * Math.abs(fondu.to - marche))
        fondu.start()
    }
    onOuvertChanged: courir()
    Component.onCompleted: {
        courir()
        Qt.callLater(rangee._montrerLaVisee)
    }

    // 1. The veil; a tap on it closes.
    Rectangle {
        objectName: "voileDesSuivants"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.86 * panneau.t)
        MouseArea {
            anchors.fill: parent
            onClicked: panneau.etat.fermerLesSuivants()
        }
    }

    // 2. The panel area.
    Item {
        id: zone
        x: 0
        y: panneau.d.haut
        width: panneau.width
        height: Math.max(0, panneau.height - panneau.d.haut - panneau.d.bas)

        // 3. Tab row.
        Row {
            id: onglets
            objectName: "ongletsDesSuivants"
            x: Math.max(0, panneau.d.gauche - 0.35 * panneau.c.tailleOnglet)
            height: panneau.c.hOnglets
            spacing: panneau.c.ecartOnglets

            Repeater {
                model: [L10n.messages.commonInfo, L10n.messages.playerNext]
                delegate: Item {
                    id: onglet
                    required property int index
                    required property string modelData
                    readonly property bool choisi: panneau.d.onglet === index
                    readonly property bool vise: panneau.focalise(0, panneau.d.viseeOnglets === index)
                    objectName: "onglet" + index
                    width: texteOnglet.implicitWidth + 0.7 * panneau.c.tailleOnglet + 10
                    height: onglets.height
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData
                    Accessible.checkable: true
                    Accessible.checked: choisi
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.width
                        height: texteOnglet.height + 10
                        radius: height / 2
                        color: "transparent"
                        border.width: onglet.vise ? (panneau.tele ? 3 : 2) : 0
                        border.color: Qt.rgba(0.729, 0.627, 1, panneau.t)
                    }
                    Text {
                        id: texteOnglet
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: onglet.modelData
                        font.family: "Outfit"
                        font.pixelSize: panneau.c.tailleOnglet
                        font.weight: Font.Medium
                        lineHeight: 1.2
                        color: onglet.choisi || survolOnglet.containsMouse || onglet.vise
                               ? panneau.teinte(0xFFF4F2F8, 1) : panneau.teinte(0xFFA9A3B8, 1)
                    }
                    MouseArea {
                        id: survolOnglet
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panneau.etat.surOngletDesSuivants(onglet.index)
                    }
                }
            }

            // The season chip.
            Item {
                id: cadrePuce
                visible: panneau.d.puce && panneau.d.onglet === 1
                readonly property bool vise: panneau.focalise(0, panneau.d.viseeOnglets === 2)
                width: puce.width + 10
                height: onglets.height
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width
                    height: puce.height + 10
                    radius: height / 2
                    color: "transparent"
                    border.width: cadrePuce.vise ? (panneau.tele ? 3 : 2) : 0
                    border.color: Qt.rgba(0.729, 0.627, 1, panneau.t)
                }
                Item {
                    id: puce
                    objectName: "puceDeSaison"
                    anchors.centerIn: parent
                    width: contenuPuce.implicitWidth + 0.84 * panneau.c.hauteurPuce
                    height: panneau.c.hauteurPuce
                    VerreGivre {
                        anchors.fill: parent
                        rayon: height / 2
                        pose: PoseDuVerre.video
                        opacite: panneau.t
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: "transparent"
                        border.width: survolPuce.containsMouse ? 1 : 0
                        border.color: Qt.rgba(1, 1, 1, 0.75 * panneau.t)
                    }
                    Row {
                        id: contenuPuce
                        anchors.centerIn: parent
                        spacing: 0.3 * panneau.c.taillePuce
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: panneau.d.saison
                            font.pixelSize: panneau.c.taillePuce
                            font.weight: Font.Medium
                            color: survolPuce.containsMouse || cadrePuce.vise ? panneau.teinte(0xFFF4F2F8, 1)
                                                                             : panneau.teinte(0xFFD9D5E3, 1)
                        }
                        IconeRonde {
                            anchors.verticalCenter: parent.verticalCenter
                            nom: "expand_more"
                            taille: 1.5 * panneau.c.taillePuce
                            couleur: panneau.teinte(0xFFD9D5E3, 1)
                        }
                    }
                    MouseArea {
                        id: survolPuce
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panneau.etat.surSaisonDesSuivants()
                        Infobulle {
                            visible: survolPuce.containsMouse
                            text: L10n.messages.playerChooseSeason
                            delay: 500
                        }
                    }
                }
            }
        }

        // 6. The card row.
        ListView {
            id: rangee
            objectName: "rangeeDesSuivants"
            visible: panneau.d.onglet === 1
            y: panneau.c.hOnglets + panneau.c.ecartSousOnglets
            width: zone.width
            height: panneau.hVignette + 10 + panneau.c.hSousLaCarte
            orientation: ListView.Horizontal
            leftMargin: Math.max(0, panneau.d.gauche - 5)
            rightMargin: panneau.d.droite
            boundsBehavior: Flickable.StopAtBounds
            model: panneau.d.cartes.length + (panneau.d.finDeSerie ? 1 : 0)
            // A tap on the row's empty space does nothing.
            MouseArea { z: -1; anchors.fill: parent }

            delegate: Item {
                id: carte
                required property int index
                readonly property bool fin: index >= panneau.d.cartes.length
                readonly property var k: fin ? ({}) : panneau.d.cartes[index]
                readonly property bool vise: !fin && panneau.focalise(1, panneau.d.carte === index)
                objectName: fin ? "finDeSerie" : "carteSuivant" + index
                width: panneau.d.etendue
                height: rangee.height
                Accessible.role: Accessible.Button
                Accessible.name: fin ? "" : k.libelle

                Text {
                    visible: carte.fin
                    width: panneau.w + 10
                    height: panneau.hVignette + 10
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: L10n.messages.playerLastEpisodeOfTheSeries
                    font.pixelSize: panneau.c.tailleTitre
                    font.weight: Font.Medium
                    color: panneau.teinte(0xFFA9A3B8, 1)
                }

                Item {
                    visible: !carte.fin
                    width: panneau.w + 10
                    height: parent.height

                    // The focus frame: the thumbnail always sits 5 px inside it.
                    Rectangle {
                        width: panneau.w + 10
                        height: panneau.hVignette + 10
                        radius: panneau.c.rayon + 5
                        color: "transparent"
                        border.width: carte.vise ? (panneau.tele ? 3 : 2) : 0
                        border.color: Qt.rgba(0.729, 0.627, 1, panneau.t)
                    }
                    Item {
                        id: vignette
                        x: 5
                        y: 5
                        width: panneau.w
                        height: panneau.hVignette
                        layer.enabled: true
                        layer.effect: OpacityMask {
                            maskSource: Rectangle { width: vignette.width; height: vignette.height; radius: panneau.c.rayon }
                        }
                        Rectangle { anchors.fill: parent; color: panneau.teinte(0x7314131A, 1) }
                        TorvImage {
                            anchors.fill: parent
                            visible: !carte.fin && carte.k.image !== ""
                            adresse: carte.fin ? "" : carte.k.image
                            adressesDeSecours: carte.fin ? [] : carte.k.secours
                            largeurDecodage: panneau.w * Screen.devicePixelRatio
                            opacite: panneau.t
                        }
                        Row {
                            objectName: "progression"
                            visible: !carte.fin && carte.k.progression > 0
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: panneau.c.hauteurProgression
                            readonly property real p: carte.fin ? 0 : Math.max(0, Math.min(1, carte.k.progression))
                            readonly property int plein: Math.round(p * 1000)
                            Rectangle { width: parent.width * parent.plein / 1000; height: parent.height; color: panneau.teinte(0xFF9B7BFF, 1) }
                            Rectangle { width: parent.width * (1000 - parent.plein) / 1000; height: parent.height; color: panneau.teinte(0xCC000000, 1) }
                        }
                        Rectangle {
                            objectName: "pastilleVu"
                            visible: !carte.fin && carte.k.vu
                            width: panneau.c.pastilleVu
                            height: width
                            radius: width / 2
                            x: parent.width - width - 0.35 * width
                            y: 0.35 * width
                            color: panneau.teinte(0x9E14131A, 1)
                            Accessible.name: L10n.messages.detailWatched
                            IconeRonde {
                                anchors.centerIn: parent
                                nom: "check"
                                taille: 0.68 * panneau.c.pastilleVu
                                couleur: panneau.teinte(0xFFF4F2F8, 1)
                            }
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: survolCarte.containsMouse && !carte.vise
                            radius: panneau.c.rayon
                            color: "transparent"
                            border.width: 1.5
                            border.color: Qt.rgba(1, 1, 1, 0.75 * panneau.t)
                        }
                    }
                    Text {
                        id: titreCarte
                        x: 5
                        y: panneau.hVignette + 10 + panneau.c.ecartSousImage
                        width: panneau.w
                        height: panneau.c.ligneTitre
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        text: carte.fin ? "" : carte.k.titre
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: panneau.c.tailleTitre
                        font.weight: Font.Medium
                        color: panneau.teinte(0xFFF4F2F8, 1)
                    }
                    Row {
                        x: 5
                        y: titreCarte.y + titreCarte.height + panneau.c.ecartEntreLignes
                        width: panneau.w
                        height: panneau.c.ligneCode
                        clip: true
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: carte.fin ? "" : carte.k.code + (carte.k.enCours ? "   " : "")
                            font.pixelSize: panneau.c.tailleCode
                            color: panneau.teinte(0xFFA9A3B8, 1)
                        }
                        Rectangle {
                            visible: !carte.fin && carte.k.enCours
                            anchors.verticalCenter: parent.verticalCenter
                            width: 5
                            height: 5
                            radius: 2.5
                            color: panneau.teinte(0xFF9B7BFF, 1)
                        }
                        Text {
                            visible: !carte.fin && carte.k.enCours
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: " " + L10n.messages.playerNowPlaying
                            font.pixelSize: panneau.c.tailleCode
                            color: panneau.teinte(0xFFD9D5E3, 1)
                        }
                    }
                    MouseArea {
                        id: survolCarte
                        width: panneau.w + 10
                        height: parent.height
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panneau.etat.surCarteDesSuivants(carte.index)
                    }
                }
            }

            // Keeping the focused card in view, a frame after each change.
            NumberAnimation {
                id: glisse
                target: rangee
                property: "contentX"
                duration: 200
                easing.type: Easing.OutCubic
            }
            function _montrerLaVisee() {
                if (!panneau || panneau.d.etendue <= 0)
                    return
                const origine = -leftMargin
                const max = Math.max(0, contentWidth + leftMargin + rightMargin - width)
                const cible = panneau.etat.viseeDesSuivants(contentX - origine, width, max)
                if (cible < 0)
                    return
                glisse.stop()
                glisse.to = origine + cible
                glisse.start()
            }
        }

        // 7. The information column.
        Flickable {
            id: infos
            objectName: "infosDesSuivants"
            visible: panneau.d.onglet === 0
            x: panneau.d.gauche
            y: panneau.c.hOnglets + panneau.c.ecartSousOnglets
            width: Math.min(panneau.c.largeurInfos, zone.width - panneau.d.gauche - panneau.d.droite)
            height: Math.max(0, zone.height - y)
            contentHeight: colonne.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            MouseArea { z: -1; width: infos.width; height: Math.max(infos.height, colonne.implicitHeight) }
            Column {
                id: colonne
                width: infos.width
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: panneau.d.infos.titre
                    font.family: "Outfit"
                    font.pixelSize: panneau.c.tailleTitreInfos
                    font.weight: Font.DemiBold
                    lineHeight: 1.15
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: panneau.teinte(0xFFF4F2F8, 1)
                }
                Item { width: 1; height: 2 * panneau.c.ecartEntreLignes + 4 }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: panneau.d.infos.ligneEpisode
                    font.pixelSize: 1.05 * panneau.c.tailleTexteInfos
                    font.weight: Font.Medium
                    lineHeight: 1.3
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: panneau.teinte(0xFFD9D5E3, 1)
                }
                Item { visible: panneau.d.infos.faits !== ""; width: 1; height: 4 }
                Text {
                    visible: panneau.d.infos.faits !== ""
                    width: parent.width
                    textFormat: Text.PlainText
                    text: panneau.d.infos.faits
                    font.pixelSize: panneau.c.tailleTexteInfos
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: panneau.teinte(0xFFA9A3B8, 1)
                }
                Item { visible: panneau.d.infos.synopsis !== ""; width: 1; height: panneau.c.ecartSousImage }
                Text {
                    visible: panneau.d.infos.synopsis !== ""
                    width: parent.width
                    textFormat: Text.PlainText
                    text: panneau.d.infos.synopsis
                    font.pixelSize: panneau.c.tailleTexteInfos
                    lineHeight: 1.45
                    wrapMode: Text.WordWrap
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    color: panneau.teinte(0xFFD9D5E3, 1)
                }
            }
        }
    }

    onDChanged: Qt.callLater(rangee._montrerLaVisee)
}
