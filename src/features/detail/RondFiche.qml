import QtQuick
import QtQuick.Controls.Basic
import Quelso

// The round more-options button of a record page: it builds its menu entries
// when pressed and opens nothing when there are none.
//   RondFiche { cotes: c; entrees: function() { return [KitDeMenu.entree("vu", "check", "Marquer vu")] }
//               onChoisi: (valeur) => … }
TorvFocusable {
    id: rond

    property var cotes: KitDeFiche.cotesConstantes()
    property string icone: "more_horiz"
    property string infobulle: L10n.messages.detailMoreOptions
    // Returns the menu's entries (see EntreeDeMenu).
    property var entrees: null
    property bool allume: false
    readonly property real s: cotes.echelle
    readonly property var decor: DecorsDeFiche.voileDeSurvol(allume)
    property bool ouvert: false

    signal choisi(var valeur)

    function ouvrir() {
        const liste = rond.entrees ? rond.entrees() : []
        if (!liste || liste.length === 0)
            return
        rond.ouvert = true
        TorvCouches.menuPres(corps, liste, function(valeur) {
            rond.ouvert = false
            // A dismissed menu, or a button gone meanwhile, chooses nothing.
            if (valeur !== undefined && valeur !== null && rond.visible && rond.Window.window)
                rond.choisi(valeur)
        }, "#1C1A24", 20)
    }

    zoom: true
    rayon: 999
    onActive: ouvrir()
    onFocusChange: (focalise) => rond.allume = focalise

    Accessible.role: Accessible.Button
    Accessible.name: infobulle

    Item {
        id: corps
        objectName: "corps"
        implicitWidth: 41.6 * rond.s
        implicitHeight: 41.6 * rond.s

        VerreGivre {
            anchors.fill: parent
            rayon: 999
            pose: PoseDuVerre.surImage
            opacite: 1
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: rond.decor.couleur
            Behavior on color { ColorAnimation { duration: 140 } }
        }
        IconeRonde {
            anchors.centerIn: parent
            nom: rond.icone
            taille: 12.8 * rond.s
            couleur: "#F4F2F8"
        }
        MouseArea {
            id: zone
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: rond.allume = true
            onExited: rond.allume = false
            onClicked: rond.ouvrir()
        }
        Infobulle {
            visible: zone.containsMouse && !rond.ouvert
            text: rond.infobulle
        }
    }
}
