import QtQuick
import QtQuick.Controls.Basic
import Quelso

// A round button of an episode card (download, options): a 32 s circle in a
// square hit area at least 38 across, lit under the pointer and on focus.
//   RondDEpisode { cotes: c; icone: "download"; libelle: "Télécharger l'épisode"; action: f }
TorvFocusable {
    id: rond

    property var cotes: KitDeFiche.cotesConstantes()
    property string icone
    property string libelle
    property var action: null
    property bool actif: false
    property bool allume: false

    readonly property real s: cotes.echelle
    readonly property var decor: DecorsDeFiche.bordeSurNuit(allume)

    zoom: true
    rayon: 999
    primaireSeulement: true
    onActive: if (rond.action) rond.action()
    onFocusChange: (focalise) => rond.allume = focalise
    Accessible.role: Accessible.Button
    Accessible.name: libelle

    Item {
        implicitWidth: Math.max(32 * rond.s, 38)
        implicitHeight: implicitWidth
        Rectangle {
            anchors.centerIn: parent
            width: 32 * rond.s
            height: width
            radius: width / 2
            color: rond.decor.couleur
            border.width: rond.decor.bordure
            border.color: rond.decor.couleurBordure
            Behavior on color { ColorAnimation { duration: 140 } }
            Behavior on border.color { ColorAnimation { duration: 140 } }
        }
        IconeRonde {
            anchors.centerIn: parent
            nom: rond.icone
            taille: 12.8 * rond.s
            couleur: rond.actif || rond.allume ? "#F4F2F8" : "#D9D5E3"
        }
        MouseArea {
            id: zone
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: rond.allume = true
            onExited: rond.allume = rond.focalise
            onClicked: if (rond.action) rond.action()
        }
        Infobulle {
            visible: zone.containsMouse && rond.libelle !== ""
            text: rond.libelle
        }
    }
}
