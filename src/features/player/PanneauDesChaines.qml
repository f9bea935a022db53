import QtQuick
import QtQuick.Controls
import Quelso

// The channel panel against the right edge: a header ("CHAÎNES", the count,
// the close button) and one row per channel at a fixed height, the playing
// channel highlighted and brought to the fourth visible row, the row the keys
// selected ringed. Choosing a row opens that channel and leaves the panel open.
//   PanneauDesChaines { chaines: page.chainesDuPanneau; courante: page.chaineCourante
//                       onSurChoix: (i) => page.ouvrirChaineDuPanneau(i); onSurFermeture: ... }
Rectangle {
    id: panneau

    property var chaines: []
    property real courante: -1
    // The row the keys have selected (−1: none); OK opens it.
    property int selection: -1
    property real k: 1

    signal surChoix(int index)
    signal surFermeture()

    readonly property real hauteurDeLigne: 52 * k
    readonly property int indexCourant: {
        for (let i = 0; i < chaines.length; ++i)
            if (chaines[i].id === courante)
                return i
        return -1
    }

    color: "#0E0D13"

    Rectangle { width: 1; height: parent.height; color: Qt.rgba(1, 1, 1, 0.1) }

    Item {
        id: entete
        objectName: "enteteDesChaines"
        x: 16 * panneau.k
        width: parent.width - x - 6 * panneau.k
        y: Math.max(12 * panneau.k, (panneau.width, TorvCoinFenetre.hautDessous(12 * panneau.k)))
        height: Math.max(48 * panneau.k, titre.implicitHeight)

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8 * panneau.k
            IconeRonde {
                anchors.verticalCenter: parent.verticalCenter
                nom: "live_tv"
                taille: 16 * panneau.k
                couleur: "#F4F2F8"
            }
            Text {
                id: titre
                objectName: "titreDesChaines"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: L10n.messages.playerChannelsHeading
                color: "#F4F2F8"
                font.family: "Outfit"
                font.pixelSize: Math.max(1, 11.5 * panneau.k)
                font.weight: Font.DemiBold
                font.letterSpacing: 1.5
            }
            Text {
                objectName: "nombreDeChaines"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: panneau.chaines.length
                color: "#A9A3B8"
                font.family: "Outfit"
                font.pixelSize: Math.max(1, 11.5 * panneau.k)
            }
        }
        ToolButton {
            id: boutonFermer
            objectName: "fermerLesChaines"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 48 * panneau.k
            height: 48 * panneau.k
            focusPolicy: Qt.NoFocus
            contentItem: IconeRonde { nom: "close"; taille: 20 * panneau.k; couleur: "#D9D5E3" }
            background: Item {}
            Infobulle {
                visible: boutonFermer.hovered
                text: L10n.messages.playerCloseChannelsTip
            }
            onClicked: panneau.surFermeture()
        }
    }

    Rectangle {
        id: trait
        y: entete.y + entete.height + 8 * panneau.k
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.08)
    }

    Text {
        objectName: "aucuneChaine"
        visible: panneau.chaines.length === 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: trait.y + (panneau.height - trait.y) / 2 - height / 2
        textFormat: Text.PlainText
        text: L10n.messages.guideNoChannels
        color: "#A9A3B8"
        font.family: "Outfit"
        font.pixelSize: Math.max(1, 13 * panneau.k)
    }

    ListView {
        id: liste
        objectName: "listeDesChaines"
        visible: panneau.chaines.length > 0
        y: trait.y + 1
        width: parent.width
        height: parent.height - y
        clip: true
        model: panneau.chaines
        cacheBuffer: 700
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: LigneDeChaine {
            required property var modelData
            required property int index
            width: liste.width
            height: panneau.hauteurDeLigne
            k: panneau.k
            chaine: modelData
            courante: modelData.id === panneau.courante
            selectionnee: index === panneau.selection
            onSurToucher: panneau.surChoix(index)
        }

        function cible() {
            const i = panneau.indexCourant
            if (i < 0)
                return -1
            return Math.max(0, Math.min((i - 3) * panneau.hauteurDeLigne,
                                        Math.max(0, contentHeight - height)))
        }
        // The playing channel stands as the fourth visible row.
        function revelerLaCourante() {
            const y = cible()
            if (y < 0)
                return
            defilement.stop()
            defilement.to = y
            defilement.start()
        }
        NumberAnimation {
            id: defilement
            objectName: "defilementDesChaines"
            target: liste
            property: "contentY"
            duration: 200
            easing.type: Easing.OutCubic
        }
        // The first placement, without motion: the fourth row, or the top.
        Component.onCompleted: {
            const i = panneau.indexCourant
            if (i > 3)
                positionViewAtIndex(i - 3, ListView.Beginning)
        }
    }

    // The selected row stays in sight as the keys move it.
    onSelectionChanged: {
        if (selection < 0 || selection >= chaines.length)
            return
        defilement.stop()
        liste.positionViewAtIndex(selection, ListView.Contain)
    }
    onCouranteChanged: Qt.callLater(liste.revelerLaCourante)
    onChainesChanged: Qt.callLater(liste.revelerLaCourante)
    onHauteurDeLigneChanged: Qt.callLater(liste.revelerLaCourante)
}
