import QtQuick
import Quelso

// The circular avatar of a profile: its emoji when the avatar is one, else
// the name's initial ("?" without a profile or a name), on a plain or a
// gradient disc.
//   QuelsoAvatar { profil: true; nom: "Alice"; avatar: "🍿"; taille: 38; rempli: true }
Item {
    id: avatarRond

    // Whether a profile is given (its name and avatar below).
    property bool profil: false
    property string nom
    property string avatar
    property real taille: 38
    // Unset: 0xFF2A2733.
    property var fond: undefined
    property bool rempli: false
    // Unset: 0xFFD9D5E3.
    property var couleurTexte: undefined
    property bool degrade: false
    property bool borde: false

    readonly property string texteAvatar: profil ? avatar : ""
    readonly property bool emoji: ReglesDAvatar.isEmoji(texteAvatar)
    readonly property string lettre: ReglesDAvatar.lettre(profil ? nom : "")
    readonly property bool avecDegrade: degrade && !emoji

    implicitWidth: taille
    implicitHeight: taille
    width: taille
    height: taille

    Rectangle {
        id: disque
        objectName: "disque"
        visible: !avatarRond.avecDegrade
        anchors.fill: parent
        radius: width / 2
        color: avatarRond.rempli ? (avatarRond.fond !== undefined ? avatarRond.fond : "#2A2733") : "transparent"
        border.width: avatarRond.rempli && avatarRond.borde ? 1 : 0
        border.color: "#2A2733"
    }

    Rectangle {
        objectName: "disqueDegrade"
        visible: avatarRond.avecDegrade
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: "#312D3B" }
            GradientStop { position: 1; color: "#2A2733" }
        }
        rotation: -45
    }

    Text {
        objectName: "texteAvatar"
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Names and avatars are the user's text: never read as markup.
        textFormat: Text.PlainText
        text: avatarRond.emoji ? avatarRond.texteAvatar : avatarRond.lettre
        font.family: avatarRond.emoji ? Application.font.family : "Outfit"
        font.pixelSize: Math.max(1, avatarRond.taille * (avatarRond.emoji ? 0.52 : 0.39))
        font.weight: avatarRond.emoji ? Font.Normal : Font.Medium
        color: avatarRond.avecDegrade ? "#D9D5E3"
               : avatarRond.couleurTexte !== undefined ? avatarRond.couleurTexte : "#D9D5E3"
        Accessible.ignored: true
    }
}
