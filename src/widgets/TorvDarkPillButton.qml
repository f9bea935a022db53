import QtQuick
import QtQuick.Controls.Basic
import Quelso

// The dark frosted pill of banners and action rows: an icon and a word, or
// only the icon (the word then becomes its tooltip and accessible name) when
// asked or when the window is narrower than 560 and the word is not forced.
//   TorvDarkPillButton { icone: "play_arrow"; mot: "Regarder"; action: function() { ... } }
TorvFocusable {
    id: pilule

    property string icone
    property string mot
    property var action: null
    property bool petit: false
    property bool iconeSeule: false
    property bool forcerMot: false
    property bool serre: false

    property bool surligne: false
    readonly property bool seulementIcone: Composants.iconeSeule(iconeSeule, forcerMot,
                                                                 pilule.Window.window ? pilule.Window.width : 1e9)
    readonly property real hauteur: petit ? 40 : 48
    readonly property real margeH: seulementIcone ? 0 : serre ? 12 : petit ? 16 : 22
    readonly property color encre: petit && !surligne ? TorvPalette.texteDoux : TorvPalette.texte

    rayon: 999
    onActive: if (pilule.action) pilule.action()
    onFocusChange: (focalise) => pilule.surligne = focalise

    Accessible.role: seulementIcone ? Accessible.Button : Accessible.NoRole
    Accessible.name: seulementIcone ? mot : ""

    VerreGivre {
        id: verre
        objectName: "verrePilule"
        anchors.fill: parent
        rayon: 999
        pose: PoseDuVerre.surImage
        implicitHeight: pilule.hauteur
        implicitWidth: pilule.seulementIcone ? pilule.hauteur
                                             : (pilule.petit ? 15 : 16) + rangee.spacing + libelle.implicitWidth + 2 * pilule.margeH

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: pilule.surligne ? "#14F4F2F8" : "transparent"
        }

        Row {
            id: rangee
            anchors.centerIn: parent
            spacing: 8

            IconeRonde {
                objectName: "icone"
                anchors.verticalCenter: parent.verticalCenter
                nom: pilule.icone
                taille: pilule.petit ? 15 : 16
                couleur: pilule.encre
            }
            Text {
                id: libelle
                objectName: "mot"
                anchors.verticalCenter: parent.verticalCenter
                visible: !pilule.seulementIcone
                textFormat: Text.PlainText
                text: pilule.mot
                maximumLineCount: 1
                elide: Text.ElideRight
                // The word gives way first when the pill is narrower than it wants.
                width: Math.max(0, Math.min(implicitWidth, verre.width - 2 * pilule.margeH - rangee.spacing
                                                             - (pilule.petit ? 15 : 16)))
                color: pilule.encre
                font.family: "Outfit"
                font.pixelSize: pilule.petit ? 13 : 15
                font.weight: Font.Medium
            }
        }

        MouseArea {
            id: zone
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: pilule.surligne = true
            onExited: pilule.surligne = false
            onClicked: if (pilule.action) pilule.action()
        }
    }

    Infobulle {
        objectName: "infobulle"
        visible: pilule.seulementIcone && pilule.mot !== "" && zone.containsMouse
        delay: TorvStyles.infobulleAttenteMs
        text: pilule.mot
    }
}
