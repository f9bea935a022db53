import QtQuick
import Quelso

// One line of a choice panel: the current value marked by a bar and a check;
// a note is plain text that takes no focus and no tap.
Item {
    id: ligneChoix

    property string libelle
    property bool actif
    property bool note
    property bool initiale
    property var action
    property real f: 1

    property bool eclairee: false
    readonly property alias focusable: focusable

    implicitHeight: 52 * f - 6
    implicitWidth: 200

    Component {
        id: corps

        Rectangle {
            radius: 12
            color: ligneChoix.eclairee ? Qt.rgba(1, 1, 1, 0.11) : ligneChoix.actif ? Qt.rgba(1, 1, 1, 0.06)
                                                                                  : "transparent"
            Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }

            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12 * ligneChoix.f
                anchors.rightMargin: 12 * ligneChoix.f
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3 * ligneChoix.f
                    height: 20 * ligneChoix.f
                    radius: width / 2
                    color: ligneChoix.actif ? "#F4F2F8" : "transparent"
                }
                Item {
                    width: 12 * ligneChoix.f
                    height: 1
                }
                Text {
                    objectName: "libelle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 15 * ligneChoix.f - (ligneChoix.actif ? 28 * ligneChoix.f : 0)
                    textFormat: Text.PlainText
                    text: ligneChoix.libelle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    lineHeight: 1.25
                    font.family: "Outfit"
                    font.pixelSize: Math.max(1, 15.5 * ligneChoix.f)
                    font.weight: ligneChoix.actif ? Font.DemiBold : Font.Medium
                    color: ligneChoix.note ? "#8C8699" : ligneChoix.actif || ligneChoix.eclairee ? "#F4F2F8" : "#A9A3B8"
                }
                Item {
                    visible: ligneChoix.actif
                    width: 10 * ligneChoix.f
                    height: 1
                }
                IconeRonde {
                    visible: ligneChoix.actif
                    anchors.verticalCenter: parent.verticalCenter
                    nom: "check"
                    taille: 18 * ligneChoix.f
                    couleur: "#F4F2F8"
                }
            }
        }
    }

    Loader {
        objectName: "note"
        active: ligneChoix.note
        anchors.fill: parent
        anchors.margins: 3
        sourceComponent: corps
    }

    TorvFocusable {
        id: focusable
        objectName: "focusable"
        visible: !ligneChoix.note
        enabled: !ligneChoix.note
        peutFocaliser: !ligneChoix.note
        anchors.fill: parent
        zoom: true
        autofocus: ligneChoix.initiale
        rayon: 12
        onActive: ReglesDuPanneau.lancer(ligneChoix.action)
        onFocusChange: (focalise) => ligneChoix.eclairee = focalise

        Loader {
            anchors.fill: parent
            active: !ligneChoix.note
            sourceComponent: corps
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: ligneChoix.eclairee = true
            onExited: ligneChoix.eclairee = focusable.focalise
            onClicked: ReglesDuPanneau.lancer(ligneChoix.action)
        }
    }
}
