import QtQuick
import Quelso

// One settings row: a title with optional subtitle, value, badge and leading
// mark, and an optional control at its end (beside the text while the text
// keeps 120 px, else under it). Arrow Up and Down walk from row to row.
//   SettingsRow { title: "Langue"; avecTap: true; onTap: ... }
//   SettingsRow { title: "Salon"; trailing: Component { SettingsSwitch { ... } } }
Item {
    id: rangee

    property string title
    property string subtitle
    property string value
    property Component trailing: null
    property Component badge: null
    property Component leading: null
    // The row has a press action (connect onTap).
    property bool avecTap: false
    signal tap()

    readonly property bool pressable: avecTap || trailing !== null
    readonly property alias empilee: disposition.empilee
    readonly property alias texte: partieTexte
    readonly property alias controle: action

    implicitWidth: disposition.largeurIntrinsequeMax
    implicitHeight: disposition.height
    height: implicitHeight

    function activer() {
        if (avecTap) {
            tap()
        } else if (trailing !== null && !ReglagesKit.versLeControle(action)) {
            const suivant = partieTexte.nextItemInFocusChain(true)
            if (suivant && action.contientItem(suivant))
                suivant.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    RangeeAdaptative {
        id: disposition
        width: rangee.width
        retrait: 12 + (rangee.leading !== null ? 72 : 0)
        texte: partieTexte
        controle: rangee.trailing !== null ? action : null

        Item {
            id: partieTexte
            objectName: "texteDeRangee"
            activeFocusOnTab: rangee.pressable
            // Reached by the arrows too (from the side column, or back from the control).
            Parcours.noeud: rangee.pressable
            implicitWidth: 24 + (rangee.leading !== null ? 72 : 0) + colonne.implicitWidth
                           + (chevron.visible ? chevron.width + 8 : 0)
            implicitHeight: Math.max(colonne.implicitHeight, rangee.leading !== null ? 56 : 0) + 32

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                    event.accepted = ReglagesKit.versLaRangeeVoisine(rangee, event.key)
                } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                            || event.key === Qt.Key_Space) && rangee.pressable && !event.isAutoRepeat) {
                    event.accepted = true
                    rangee.activer()
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: souris.pressed ? "#1FFFFFFF" : (souris.containsMouse && rangee.pressable ? "#0FFFFFFF" : "transparent")
                border.width: partieTexte.activeFocus ? 2 : 0
                border.color: TorvPalette.contourFocus
                Behavior on color { ColorAnimation { duration: 200 } }
            }

            MouseArea {
                id: souris
                anchors.fill: parent
                enabled: rangee.pressable
                hoverEnabled: true
                cursorShape: rangee.pressable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: rangee.activer()
            }

            Loader {
                id: devant
                active: rangee.leading !== null
                sourceComponent: rangee.leading
                x: 12; width: 56; height: 56
                anchors.verticalCenter: parent.verticalCenter
            }

            Column {
                id: colonne
                x: 12 + (rangee.leading !== null ? 72 : 0)
                width: parent.width - x - 12 - (chevron.visible ? chevron.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Row {
                    spacing: 8
                    width: parent.width
                    Text {
                        id: titre
                        text: rangee.title
                        textFormat: Text.PlainText
                        font.family: TorvSalon.texte.titleMedium.police.family
                        font.pixelSize: TorvSalon.texte.titleMedium.police.pixelSize
                        font.weight: Font.Normal
                        color: TorvSalon.texte.titleMedium.couleur
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, parent.width - (marque.item ? (marque.item as Item).width + 8 : 0))
                    }
                    Loader {
                        id: marque
                        active: rangee.badge !== null
                        sourceComponent: rangee.badge
                        anchors.verticalCenter: titre.verticalCenter
                    }
                }
                Text {
                    visible: rangee.subtitle !== ""
                    text: rangee.subtitle
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    font: TorvSalon.texte.bodySmall.police
                    color: TorvSalon.texte.bodySmall.couleur
                }
                TexteTabulaire {
                    visible: rangee.value !== ""
                    texte: rangee.value
                    taille: TorvSalon.texte.bodyMedium.police.pixelSize
                    famille: TorvSalon.texte.bodyMedium.police.family
                    couleur: "#D9D5E3"
                }
            }

            Text {
                id: chevron
                visible: rangee.avecTap && rangee.trailing === null
                text: "\u203A"
                font.pixelSize: 26
                color: "#8C8699"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        ActionDeRangee {
            id: action
            rangee: rangee
            visible: rangee.trailing !== null
            implicitWidth: chargeur.item ? (chargeur.item as Item).implicitWidth : 0
            implicitHeight: chargeur.item ? (chargeur.item as Item).implicitHeight : 0
            function contientItem(item) {
                for (let p = item; p; p = p.parent)
                    if (p === action)
                        return true
                return false
            }
            Loader {
                id: chargeur
                anchors.fill: parent
                active: rangee.trailing !== null
                sourceComponent: rangee.trailing
            }
        }
    }
}
