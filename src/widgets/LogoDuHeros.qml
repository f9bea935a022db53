import QtQuick
import Quelso

// The title of a featured work: its logo image fitted in the box, or the
// title in large type, which also stands in while the logo loads, when it
// fails, and when its address is not an http or https one.
Item {
    id: logo

    property var etat
    property var oeuvre
    property real tailleDuTexte: 52
    property bool centre: false

    readonly property string titre: oeuvre && oeuvre.titre ? String(oeuvre.titre) : ""
    readonly property string adresse: oeuvre && oeuvre.logo ? String(oeuvre.logo) : ""
    readonly property bool logoPermis: adresse !== "" && !!etat && etat.logoPermis(adresse)
    // The title fits on one line at the full size: up to 2 lines, else 0.72 of it on up to 4.
    readonly property bool tientSurUneLigne: mesure.advanceWidth <= width
    readonly property real taille: tientSurUneLigne ? Math.min(tailleDuTexte, height)
                                                    : Math.min(0.72 * tailleDuTexte, height / 2.1)

    Accessible.role: adresse !== "" ? Accessible.Graphic : Accessible.StaticText
    Accessible.name: titre

    TextMetrics {
        id: mesure
        text: logo.titre
        font.family: "Outfit"
        font.weight: Font.DemiBold
        font.pixelSize: Math.max(1, logo.tailleDuTexte)
        font.letterSpacing: -0.03 * logo.tailleDuTexte
    }

    Text {
        id: titreTexte
        objectName: "titre"
        anchors.fill: parent
        // Stands in while the logo loads, when it fails or is not allowed.
        opacity: image.status === Image.Ready && logo.logoPermis ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 140 } }
        textFormat: Text.PlainText
        text: logo.titre
        wrapMode: Text.WordWrap
        maximumLineCount: logo.tientSurUneLigne ? 2 : 4
        elide: Text.ElideRight
        color: "#F4F2F8"
        font.family: "Outfit"
        font.weight: Font.DemiBold
        font.pixelSize: Math.max(1, logo.taille)
        font.letterSpacing: -0.03 * logo.taille
        lineHeight: 1.0
        horizontalAlignment: logo.centre ? Text.AlignHCenter : Text.AlignLeft
        verticalAlignment: logo.centre ? Text.AlignVCenter : Text.AlignBottom
        Accessible.ignored: true
    }

    Image {
        id: image
        objectName: "logo"
        anchors.fill: parent
        opacity: logo.logoPermis && status === Image.Ready ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: logo.centre ? Image.AlignHCenter : Image.AlignLeft
        verticalAlignment: logo.centre ? Image.AlignVCenter : Image.AlignBottom
        source: logo.logoPermis ? TorvImages.sourceAuPlus(logo.adresse, Math.round(logo.width * Screen.devicePixelRatio)) : ""
        Accessible.ignored: true
    }
}
