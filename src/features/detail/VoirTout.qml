import QtQuick
import Quelso

// The see-all pill at the end of a section heading: "Voir tout" with a chevron,
// "Voir moins" once the row is expanded.
TorvFocusable {
    id: pilule

    property var cotes: KitDeFiche.cotesConstantes()
    property bool deplie: false
    property var action: null
    property bool allume: false

    readonly property real s: cotes.echelle
    readonly property color encre: allume ? "#F4F2F8" : "#A9A3B8"

    zoom: true
    rayon: 999
    onActive: if (pilule.action) pilule.action()
    onFocusChange: (focalise) => pilule.allume = focalise
    Accessible.role: Accessible.Button
    Accessible.name: texte.text

    Item {
        implicitHeight: Math.max(32, 26 * pilule.s)
        implicitWidth: contenu.implicitWidth + 2 * 8 * pilule.s
        Row {
            id: contenu
            anchors.centerIn: parent
            spacing: 4 * pilule.s
            Text {
                id: texte
                objectName: "texteVoirTout"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: pilule.deplie ? L10n.messages.detailSeeLess
                                    : L10n.messages.detailSeeAll
                color: pilule.encre
                font.family: "Outfit"
                font.pixelSize: 11.2 * pilule.s
                font.weight: Font.Medium
            }
            IconeRonde {
                anchors.verticalCenter: parent.verticalCenter
                nom: pilule.deplie ? "expand_less" : "chevron_right"
                taille: 14 * pilule.s
                couleur: pilule.encre
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: pilule.allume = true
            onExited: pilule.allume = false
            onClicked: if (pilule.action) pilule.action()
        }
    }
}
