import QtQuick
import QtQuick.Controls.Basic
import Quelso

// The field a parental code is typed in: digits only, at most four, each
// drawn as "•", centred and spaced wide, with a guidance line under it that
// an error takes the place of. Enter submits.
FocusScope {
    id: champ

    property alias texte: saisie.text
    property string erreur
    property string guide
    signal soumis()

    function vider() {
        saisie.clear()
    }

    implicitWidth: 300
    implicitHeight: saisie.implicitHeight + (ligne.text !== "" ? 8 + ligne.implicitHeight : 0)

    TextField {
        id: saisie
        objectName: "champCode"
        width: parent.width
        focus: true
        echoMode: TextInput.Password
        passwordCharacter: "•"
        passwordMaskDelay: 0
        maximumLength: 4
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        horizontalAlignment: TextInput.AlignHCenter
        font.pixelSize: 24
        font.letterSpacing: 14
        color: "#F4F2F8"
        selectByMouse: false
        background: Rectangle {
            radius: 12
            color: "#1AFFFFFF"
            border.width: saisie.activeFocus ? 2 : 1
            border.color: champ.erreur !== "" ? "#FF5C5C" : saisie.activeFocus ? "#CCF4F2F8" : "#33FFFFFF"
        }
        // The hint stays while the field is empty, also when focused.
        Text {
            objectName: "indiceDuChamp"
            anchors.centerIn: parent
            visible: saisie.length === 0
            text: "••••"
            font: saisie.font
            color: "#6E6A7A"
        }
        onAccepted: champ.soumis()
        Component.onCompleted: forceActiveFocus()
    }

    Text {
        id: ligne
        objectName: "ligneDuChamp"
        anchors.top: saisie.bottom
        anchors.topMargin: 8
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: champ.erreur !== "" ? champ.erreur : champ.guide
        visible: text !== ""
        font.family: "Outfit"
        font.pixelSize: 13
        color: champ.erreur !== "" ? "#FF5C5C" : "#A9A4B8"
    }
}
