import QtQuick
import Quelso

// The screen shown once a stream has given up: a reason, the masked error
// text, and "Réessayer" (focused, so OK retries at once) beside "Retour".
//   PlayerErrorView { message: page.erreur; onReessayer: page.reessayer(); onRetour: page.sortir() }
Rectangle {
    id: vue
    property string message
    readonly property real k: TorvSalon.facteur
    signal reessayer()
    signal retour()

    color: Qt.rgba(0, 0, 0, 0.72)

    // Take the pointer so nothing under the view reacts.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (w) => w.accepted = true }

    Column {
        anchors.centerIn: parent
        width: Math.min(440 * vue.k, vue.width)

        IconeRonde {
            anchors.horizontalCenter: parent.horizontalCenter
            nom: "error_outline"
            taille: 44 * vue.k
            couleur: "#FFFF5C5C"
        }
        Item { width: 1; height: 14 * vue.k }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: L10n.messages.playerErrorTitle
            font: TorvSalon.texte.titleLarge.police
            color: TorvSalon.texte.titleLarge.couleur
        }
        Item { width: 1; height: 8 * vue.k }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: L10n.messages.playerErrorBody
            font: TorvSalon.texte.bodyMedium.police
            color: TorvSalon.texte.bodyMedium.couleur
        }
        Item { width: 1; height: 10 * vue.k }
        Text {
            objectName: "texteDeLErreur"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            text: vue.message
            font.family: TorvSalon.texte.bodyMedium.famille
            font.pixelSize: 11 * vue.k
            color: "#FF8C8699"
        }
        Item { width: 1; height: 20 * vue.k }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12 * vue.k

            Repeater {
                model: [
                    { nom: "reessayer", plein: true },
                    { nom: "retour", plein: false }
                ]
                delegate: Rectangle {
                    id: bouton
                    required property var modelData
                    objectName: modelData.nom
                    readonly property bool plein: modelData.plein
                    readonly property string libelle: plein ? L10n.messages.playerErrorRetry
                                                            : L10n.messages.playerErrorBack
                    function activer() { if (plein) vue.reessayer(); else vue.retour() }

                    width: etiquette.implicitWidth + 40 * vue.k
                    height: 44 * vue.k
                    radius: height / 2
                    color: plein ? "#FFF4F2F8" : "transparent"
                    border.width: activeFocus ? 3 : (plein ? 0 : 1)
                    border.color: activeFocus ? "#FF8E7CFF" : "#FFF4F2F8"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: libelle
                    Keys.onReturnPressed: activer()
                    Keys.onEnterPressed: activer()
                    Keys.onSpacePressed: activer()
                    Keys.onLeftPressed: vue.focaliser(0)
                    Keys.onRightPressed: vue.focaliser(1)

                    Text {
                        id: etiquette
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: bouton.libelle
                        font: TorvSalon.texte.labelLarge.police
                        color: bouton.plein ? "#FF0B0A0F" : "#FFF4F2F8"
                    }
                    MouseArea { anchors.fill: parent; onClicked: bouton.activer() }
                }
            }
        }
    }

    function focaliser(i) {
        const b = i === 0 ? vue.bouton("reessayer") : vue.bouton("retour")
        if (b)
            b.forceActiveFocus()
    }
    function bouton(nom) {
        const rangee = vue.children[1].children[vue.children[1].children.length - 1]
        for (let i = 0; i < rangee.children.length; ++i)
            if (rangee.children[i].objectName === nom)
                return rangee.children[i]
        return null
    }

    // After the first frame, "Réessayer" takes the focus.
    Component.onCompleted: Qt.callLater(() => vue.focaliser(0))
}
