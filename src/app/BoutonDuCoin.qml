import QtQuick
import QtQuick.Controls.Basic
import Quelso

// One button of the window corner, 46 × 32: its fill fades over 140 ms, its
// glyph is 10 units wide, its tooltip comes after 500 ms.
Item {
    id: bouton

    property int forme: GlypheDuCoin.Minimiser
    property string infobulle
    property bool infobulleActive: true
    property bool fenetreFocalisee: true
    property real margeGauche: 0
    property real margeBas: 0
    property bool rouge: false
    property bool premier: false
    property bool survolNatif: false
    property bool appuiNatif: false

    readonly property bool survole: zone.containsMouse || survolNatif
    readonly property bool presse: (zone.pressed && zone.containsMouse) || appuiNatif
    readonly property bool infobulleMontree: infobulleActive && infobulle !== "" && zone.containsMouse

    signal action()

    width: 46
    height: 32

    Accessible.role: Accessible.Button
    Accessible.name: infobulle

    FondDeBoutonDuCoin {
        objectName: "fond"
        anchors.fill: parent
        anchors.leftMargin: bouton.margeGauche
        anchors.bottomMargin: bouton.margeBas
        rayonBasGauche: bouton.premier ? 11 : 0
        couleur: StyleDuCoin.fond(bouton.rouge, bouton.survole, bouton.presse)
        Behavior on couleur { ColorAnimation { duration: 140 } }
    }

    GlypheDuCoin {
        objectName: "glyphe"
        anchors.centerIn: parent
        width: 10
        height: 10
        forme: bouton.forme
        couleur: StyleDuCoin.icone(bouton.rouge, bouton.survole, bouton.presse, bouton.fenetreFocalisee)
    }

    MouseArea {
        id: zone
        anchors.fill: parent
        hoverEnabled: true
        onClicked: bouton.action()
    }

    Infobulle {
        objectName: "infobulle"
        visible: bouton.infobulleMontree
        delay: TorvStyles.infobulleAttenteMs
        text: bouton.infobulle
    }
}
