import QtQuick
import Quelso

// A record's title: its logo when one is given and reads on the dark page
// (measured once per address), else the clean title written in large type,
// at most two lines, scaled down to the height it is given.
Item {
    id: titre

    property string titrePropre
    property string logo
    property var cotes: KitDeFiche.cotesConstantes()
    property real hauteurMax: cotes.hauteurDuLogo
    readonly property bool compacte: cotes.compacte
    readonly property bool avecLogo: mesure.lisible && image.status === Image.Ready

    MesureDeLogo {
        id: mesure
        adresse: titre.logo
    }

    implicitWidth: cotes.colonne
    // The height of the form shown; the block's height follows it over 200 ms,
    // but never above the room it is given: a window made smaller takes the
    // room away at once, and the block must not rise out of it meanwhile.
    readonly property real hauteurVisee: avecLogo ? Math.min(cotes.hauteurDuLogo, hauteurMax)
                                                  : Math.min(ecrit.implicitHeight, hauteurMax)
    property real hauteurAnimee: hauteurVisee
    Behavior on hauteurAnimee { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    implicitHeight: Math.min(hauteurAnimee, hauteurMax)

    Text {
        id: ecrit
        objectName: "titreEcrit"
        width: titre.cotes.colonne
        // Scaled down as a whole (never up) to fit, from the alignment's corner.
        scale: implicitHeight > titre.hauteurMax && implicitHeight > 0 ? titre.hauteurMax / implicitHeight : 1
        transformOrigin: titre.compacte ? Item.Bottom : Item.BottomLeft
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: titre.compacte ? parent.horizontalCenter : undefined
        opacity: titre.avecLogo ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 140 } }
        textFormat: Text.PlainText
        text: titre.titrePropre
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: titre.compacte ? Text.AlignHCenter : Text.AlignLeft
        color: "#F4F2F8"
        font.family: "Outfit"
        font.pixelSize: titre.cotes.corpsDuTitre
        font.weight: Font.DemiBold
        font.letterSpacing: -0.6
        lineHeightMode: Text.FixedHeight
        lineHeight: titre.cotes.corpsDuTitre * 1.08
    }

    Image {
        id: image
        objectName: "logo"
        width: 0.8 * titre.cotes.colonne
        height: Math.min(titre.cotes.hauteurDuLogo, titre.hauteurMax)
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: titre.compacte ? parent.horizontalCenter : undefined
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: titre.compacte ? Image.AlignHCenter : Image.AlignLeft
        verticalAlignment: Image.AlignBottom
        asynchronous: true
        source: mesure.lisible ? TorvImages.source(titre.logo, Math.round(Screen.devicePixelRatio * width)) : ""
        opacity: titre.avecLogo ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: titre.avecLogo ? 200 : 140 } }
        Accessible.role: Accessible.Graphic
        Accessible.name: titre.titrePropre
    }
}
