import QtQuick
import QtQuick.Layouts
import Quelso

// The text block of one featured work: kicker, title logo (or the title in
// large type), facts with the age badge, resume bar and synopsis. Provider
// and metadata texts are plain text, never markup.
Item {
    id: bloc

    property var etat
    property var oeuvre
    property var geometrie

    readonly property real s: geometrie && geometrie.echelle !== undefined ? geometrie.echelle : 1
    readonly property bool compact: geometrie && geometrie.carte === true
    readonly property var faits: {
        const l = []
        const puces = oeuvre && oeuvre.puces ? oeuvre.puces : []
        for (let i = 0; i < puces.length; ++i)
            if (puces[i] !== undefined && puces[i] !== null && String(puces[i]) !== "")
                l.push(String(puces[i]))
        if (oeuvre && oeuvre.genres)
            l.push(String(oeuvre.genres))
        return l
    }
    readonly property string texteDesFaits: faits.join(compact ? " · " : "   ")
    readonly property bool avecBadge: !!(oeuvre && oeuvre.badge)
    readonly property bool avecSynopsis: !compact && geometrie && geometrie.aLaPlaceDuSynopsis === true
                                          && !!(oeuvre && oeuvre.synopsis)
    readonly property real tailleDuTitre: compact ? 44 * s : (geometrie.hauteurDuLogo >= 100 * s ? 64 * s : 52 * s)

    height: compact ? 110 * s : colonne.implicitHeight

    component LigneDesFaits: Row {
        id: ligne
        property real largeurMax: 0
        spacing: bloc.avecBadge && faitsTexte.text !== "" ? 12 * bloc.s : 0
        Text {
            id: faitsTexte
            objectName: "faits"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: bloc.texteDesFaits
            maximumLineCount: 1
            elide: Text.ElideRight
            // The facts give way first to the badge.
            width: Math.min(implicitWidth, Math.max(0, ligne.largeurMax - (badge.visible ? badge.width + ligne.spacing : 0)))
            color: "#D9D5E3"
            font.family: "Outfit"
            font.pixelSize: (bloc.compact ? 13 : 14) * bloc.s
            lineHeight: 1.3
        }
        TorvBadge {
            id: badge
            objectName: "badge"
            anchors.verticalCenter: parent.verticalCenter
            visible: bloc.avecBadge
            texte: bloc.avecBadge ? String(bloc.oeuvre.badge) : ""
            accent: true
            echelle: bloc.s
        }
    }

    component Kicker: Text {
        objectName: "etiquette"
        textFormat: Text.PlainText
        text: bloc.oeuvre && bloc.oeuvre.etiquette ? String(bloc.oeuvre.etiquette).toUpperCase() : ""
        maximumLineCount: 1
        elide: Text.ElideRight
        font.family: "Outfit"
        font.weight: Font.Medium
        lineHeight: 1.3
        font.pixelSize: (bloc.compact ? 11 : 13) * bloc.s
        font.letterSpacing: (bloc.compact ? 1.54 : 1.82) * bloc.s
        color: bloc.compact ? "#D9D5E3" : "#A9A3B8"
        horizontalAlignment: bloc.compact ? Text.AlignHCenter : Text.AlignLeft
    }

    // Wide: from the kicker down to the synopsis, growing upwards from its bottom.
    Column {
        id: colonne
        visible: !bloc.compact
        width: parent.width
        Kicker { width: parent.width }
        Item { width: 1; height: 14 * bloc.s }
        LogoDuHeros {
            etat: bloc.etat
            oeuvre: bloc.oeuvre
            width: bloc.geometrie.largeurDuLogo
            height: bloc.geometrie.hauteurDuLogo
            tailleDuTexte: bloc.tailleDuTitre
            centre: false
        }
        Item { width: 1; height: 16 * bloc.s }
        LigneDesFaits { largeurMax: colonne.width }
        Item { width: 1; height: 12 * bloc.s; visible: !!(bloc.oeuvre && bloc.oeuvre.reprise) }
        TorvProgress {
            objectName: "reprise"
            visible: !!(bloc.oeuvre && bloc.oeuvre.reprise)
            width: 160 * bloc.s
            hauteur: 2 * bloc.s
            fraction: bloc.oeuvre && bloc.oeuvre.reprise ? bloc.oeuvre.reprise.progression : 0
            piste: "#CC000000"
            remplissage: "#9B7BFF"
        }
        Item { width: 1; height: 14 * bloc.s; visible: bloc.avecSynopsis }
        Text {
            objectName: "synopsis"
            visible: bloc.avecSynopsis
            width: parent.width
            textFormat: Text.PlainText
            text: bloc.avecSynopsis ? String(bloc.oeuvre.synopsis) : ""
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "#D9D5E3"
            font.family: "Outfit"
            font.pixelSize: 16 * bloc.s
            lineHeight: 1.6
        }
    }

    // Compact: kicker, title and facts, centred.
    Column {
        visible: bloc.compact
        width: parent.width
        Item {
            width: parent.width; height: 16 * bloc.s
            Kicker { anchors.fill: parent; verticalAlignment: Text.AlignVCenter }
        }
        Item { width: 1; height: 10 * bloc.s }
        Item {
            width: parent.width; height: bloc.geometrie.hauteurDuLogo
            LogoDuHeros {
                anchors.centerIn: parent
                etat: bloc.etat
            oeuvre: bloc.oeuvre
                width: bloc.geometrie.largeurDuLogo
                height: bloc.geometrie.hauteurDuLogo
                tailleDuTexte: bloc.tailleDuTitre
                centre: true
            }
        }
        Item { width: 1; height: 10 * bloc.s }
        Item {
            width: parent.width; height: 22 * bloc.s
            LigneDesFaits { anchors.centerIn: parent; largeurMax: parent.width }
        }
    }
}
