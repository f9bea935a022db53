import QtQuick
import Quelso

// The hero's action row: the main button (play, resume or more info), the
// list pill and the info pill. It is one traversal group; the arrow keys its
// buttons leave go to the banner, which turns the work at the row's edges.
Item {
    id: rangee

    property var etat
    property var oeuvre

    readonly property real s: etat ? etat.s : 1
    readonly property bool compact: etat ? etat.carte : false
    readonly property bool avecListe: !!(oeuvre && oeuvre.maListe)
    readonly property bool avecPrincipal: !!(oeuvre && typeof oeuvre.onPrincipal === "function")
    readonly property bool avecInfos: !compact && avecPrincipal
    readonly property bool dansLaListe: etat && oeuvre ? (etat.revisionListe, etat.dansLaListe(oeuvre)) : false
    readonly property string motListe: dansLaListe && !compact ? L10n.messages.commonInMyList
                                                               : L10n.messages.commonMyList
    readonly property string motInfos: L10n.messages.commonInfo
    readonly property var disposition: {
        if (!etat || compact)
            return { mots: true, reduite: false }
        const mots = [], icones = []
        if (avecListe) { mots.push(Composants.largeurAvecMot(rangee, motListe)); icones.push(Composants.largeurIcone()) }
        if (avecInfos) { mots.push(Composants.largeurAvecMot(rangee, motInfos)); icones.push(Composants.largeurIcone()) }
        return etat.disposerLaRangee(width, mots, icones)
    }

    Parcours.groupe: true
    Keys.onPressed: (e) => { if (etat && etat.touche(e.key, e.isAutoRepeat)) e.accepted = true }

    Component.onCompleted: {
        etat.noeudPrincipal = principal
        etat.noeudMaListe = liste
        etat.noeudInfos = infos
    }

    Row {
        id: ligne
        anchors.verticalCenter: parent.verticalCenter
        spacing: rangee.compact ? 8 * rangee.s : 10 * rangee.s
        // Too narrow even for icons: the whole row shrinks.
        scale: rangee.disposition.reduite && implicitWidth > 0 ? Math.min(1, rangee.width / implicitWidth) : 1
        transformOrigin: Item.Left

        TorvFocusable {
            id: principal
            objectName: "heros.action.principale"
            rayon: height / 2
            width: rangee.compact ? (rangee.avecListe ? (rangee.width - ligne.spacing) / 2 : rangee.width)
                                  : Math.min(implicitWidth, Math.max(0, rangee.width - (liste.visible ? liste.width + ligne.spacing : 0)
                                                                      - (infos.visible ? infos.width + ligne.spacing : 0)))
            onActive: rangee.principal()
            Rectangle {
                id: fond
                readonly property real margeH: rangee.compact ? 12 * rangee.s : TorvStyles.boutonPleinMarge
                width: parent.width
                height: parent.height
                implicitWidth: icone.width + contenu.spacing + libelle.implicitWidth + 2 * margeH
                implicitHeight: Math.max(TorvStyles.boutonHauteurMin, 48 * rangee.s - 6)
                radius: height / 2
                color: zonePrincipale.pressed ? "#D9D5E3" : "#F4F2F8"
                Row {
                    id: contenu
                    anchors.centerIn: parent
                    spacing: 8
                    IconeRonde {
                        id: icone
                        objectName: "icone"
                        anchors.verticalCenter: parent.verticalCenter
                        nom: rangee.avecPrincipal ? "play_arrow" : "info"
                        taille: (rangee.compact ? 18 : 22) * rangee.s
                        couleur: TorvPalette.page
                    }
                    Text {
                        id: libelle
                        objectName: "libelle"
                        anchors.verticalCenter: parent.verticalCenter
                        // The label gives way with an ellipsis when the button shrinks.
                        width: Math.max(0, Math.min(implicitWidth, fond.width - 2 * fond.margeH - icone.width - contenu.spacing))
                        textFormat: Text.PlainText
                        text: rangee.etat && rangee.oeuvre ? (L10n.francais, rangee.etat.libellePrincipal(rangee.oeuvre, rangee.compact)) : ""
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: TorvPalette.page
                        font.family: "Outfit"
                        font.pixelSize: TorvStyles.boutonTexte
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: zonePrincipale
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rangee.principal()
                }
            }
        }

        TorvDarkPillButton {
            id: liste
            objectName: "heros.maListe"
            visible: rangee.avecListe
            icone: rangee.dansLaListe ? "check" : "add"
            mot: rangee.motListe
            iconeSeule: !rangee.compact && !rangee.disposition.mots
            forcerMot: rangee.compact
            serre: rangee.compact
            width: rangee.compact ? (rangee.width - ligne.spacing) / 2 : implicitWidth
            action: function() { if (rangee.etat && rangee.oeuvre) rangee.etat.basculerLaListe(rangee.oeuvre) }
        }

        TorvDarkPillButton {
            id: infos
            objectName: "heros.infos"
            visible: rangee.avecInfos
            icone: "info"
            mot: rangee.motInfos
            iconeSeule: !rangee.disposition.mots
            action: function() { if (rangee.oeuvre && typeof rangee.oeuvre.onOuvrir === "function") rangee.oeuvre.onOuvrir() }
        }
    }

    function principal() {
        if (!oeuvre)
            return
        if (typeof oeuvre.onPrincipal === "function")
            oeuvre.onPrincipal()
        else if (typeof oeuvre.onOuvrir === "function")
            oeuvre.onOuvrir()
    }
}
