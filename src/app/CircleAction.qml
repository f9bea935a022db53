import QtQuick
import QtQuick.Controls.Basic
import Quelso

// A round action of the bar: icon, tooltip label, highlighted under the
// pointer or the focus, filled while active.
TorvFocusable {
    id: action

    property string icone
    property string label
    property bool actif: false
    property var declencher: function() {}
    property bool survole: false
    property bool focalisee: false
    // The label shows while the pointer rests on the action, until the action
    // is used or the page changes under it; it comes back once the pointer
    // has left and come again.
    property bool bulleRetiree: false
    readonly property bool surligne: survole || focalisee
    readonly property real k: TorvSalon.facteur

    objectName: "action:" + label
    zoom: true
    primaireSeulement: false
    peutFocaliser: true
    rayon: 999
    onActive: { action.bulleRetiree = true; action.declencher() }
    onFocusChange: focalise => action.focalisee = focalise

    Rectangle {
        implicitWidth: 38 * action.k
        implicitHeight: 38 * action.k
        radius: height / 2
        color: action.actif ? "#1EFFFFFF" : action.surligne ? "#14FFFFFF" : "transparent"
        Behavior on color { ColorAnimation { duration: 140 } }

        QuelsoIcon {
            anchors.centerIn: parent
            svg: action.icone
            taille: 18 * action.k
            width: taille
            height: taille
            couleur: action.actif || action.surligne ? TorvPalette.texte : TorvPalette.texteDoux
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: { action.survole = true; action.bulleRetiree = false }
            onExited: action.survole = false
            onClicked: { action.bulleRetiree = true; action.declencher() }
        }

        Connections {
            target: TorvRouteur
            function onEmplacementChange() { action.bulleRetiree = true }
        }

        Infobulle {
            visible: action.survole && !action.bulleRetiree && action.visible && action.label.length > 0
            text: action.label
            delay: 400
        }
    }
}
