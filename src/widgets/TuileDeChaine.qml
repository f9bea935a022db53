import QtQuick
import Quelso

// A channel's square tile for lists: the logo scaled down to fit (never up), or
// the initial; while a new logo loads the previous one stays.
//   TuileDeChaine { logo: chaine.logo; nom: chaine.name; cote: 44 }
Item {
    id: tuile

    property string logo
    property string nom
    property real cote: 44
    property real fraction: 0.72

    readonly property real encart: (cote - fraction * cote) / 2
    readonly property bool echec: tuile.logo === "" || acces.echec || chargeur.status === Image.Error
    readonly property int largeurPx: TorvImages.largeurPx(fraction * cote, Screen.devicePixelRatio)

    width: cote
    height: cote

    Rectangle {
        anchors.fill: parent
        radius: tuile.cote * 10 / 44
        color: TorvPalette.surface
    }

    Text {
        objectName: "initiale"
        anchors.centerIn: parent
        visible: tuile.echec
        textFormat: Text.PlainText
        text: NomsDeChaines.initiale(tuile.nom)
        color: TorvPalette.texteDoux
        font.family: "Outfit"
        font.pixelSize: Math.max(1, 0.36 * tuile.cote)
        font.weight: Font.Medium
        lineHeight: 1
    }

    Image {
        id: chargeur
        visible: false
        asynchronous: true
        cache: true
        // Asked once the picture is known to be there (an unreachable one shows the plate quietly).
        AccesDAffiche { id: acces; adresse: tuile.logo }
        source: acces.prete !== "" && acces.prete === tuile.logo ? TorvImages.sourceAuPlus(tuile.logo, tuile.largeurPx) : ""
        onStatusChanged: if (status === Image.Ready) dessin.source = source
    }

    Item {
        id: zone
        x: tuile.encart
        y: tuile.encart
        width: tuile.cote - 2 * tuile.encart
        height: width

        Image {
            // Not "logo": that id would hide the tile's own property of that name.
            id: dessin
            objectName: "logo"
            visible: !tuile.echec && status === Image.Ready
            cache: true
            smooth: true
            readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
            readonly property real naturelleL: sourceSize.width / ratio
            readonly property real naturelleH: sourceSize.height / ratio
            readonly property real s: naturelleL > 0 && naturelleH > 0
                                       ? Math.min(1, zone.width / naturelleL, zone.height / naturelleH) : 1
            width: naturelleL * s
            height: naturelleH * s
            anchors.centerIn: parent
        }
    }
}
