import QtQuick
import Quelso

// A live channel of the television-only home: its logo and clean name in a
// dark rounded box, lit while the pointer is over it or it has the focus.
// Pressing it (OK, Return or a click) plays the channel.
// Its list names its channels apart (see nomsDeChaines): `nomAffiche` is that
// name; without it, the card cleans `nom` alone.
//   TvChannelCard { nom: chaine.nom; nomAffiche: chaine.nomAffiche; logo: chaine.logo; action: function() { … } }
TorvFocusable {
    id: carte

    property string nom
    property var nomAffiche: undefined
    property string logo
    property var action: null
    property bool allumee: false

    rayon: 21
    onActive: if (carte.action) carte.action()
    onFocusChange: (focalise) => carte.allumee = focalise

    Rectangle {
        id: boite
        objectName: "boiteDeChaine"
        implicitWidth: 148
        implicitHeight: colonne.implicitHeight + 20
        radius: 20
        color: carte.allumee ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.35)
        border.width: 1
        border.color: carte.allumee ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.08)

        Column {
            id: colonne
            anchors.centerIn: parent
            width: boite.width - 28
            spacing: 6
            TorvChannelLogo {
                anchors.horizontalCenter: parent.horizontalCenter
                taille: 48
                logo: carte.logo
                nom: carte.nom
                surligne: carte.allumee
            }
            Text {
                objectName: "nomDeChaine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: carte.nomAffiche !== undefined ? carte.nomAffiche : NomsDeChaines.nettoyer(carte.nom)
                maximumLineCount: 1
                elide: Text.ElideRight
                color: TorvPalette.texte
                font.family: "Outfit"
                font.pixelSize: 13
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: carte.allumee = true
            onExited: carte.allumee = carte.focalise
            onClicked: if (carte.action) carte.action()
        }
    }
}
