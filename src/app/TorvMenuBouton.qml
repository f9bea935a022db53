import QtQuick
import QtQuick.Controls.Basic
import Quelso

// A button that opens a pop-up menu next to itself. The owner wraps it in a
// focus wrapper and opens the menu through `ouvrir()`; the button itself takes
// no focus. `entrees` is a list of entries, or a function that builds it
// when the menu opens; `choisi` gets the chosen value.
//   TorvMenuBouton { id: menu; entrees: function() { return [...] }; onChoisi: (v) => ...; Face {} }
Item {
    id: bouton

    property var entrees: []
    property var surOuverture: null
    property string infobulle
    property color couleurMenu: "transparent"
    property real rayonMenu: -1
    // Moves the menu from its place next to the button.
    property point decalage: Qt.point(0, 0)
    property bool actif: true
    property bool ouvert: false
    default property alias face: faceConteneur.data

    signal choisi(var valeur)

    function ouvrir() {
        if (!actif || ouvert)
            return
        const liste = typeof entrees === "function" ? entrees() : entrees
        if (surOuverture)
            surOuverture()
        ouvert = true
        TorvCouches.menuPres(bouton, liste, function(valeur) {
            bouton.ouvert = false
            if (valeur !== undefined)
                bouton.choisi(valeur)
        }, couleurMenu, rayonMenu, decalage)
    }

    implicitWidth: faceConteneur.children.length > 0 ? faceConteneur.children[0].implicitWidth : 0
    implicitHeight: faceConteneur.children.length > 0 ? faceConteneur.children[0].implicitHeight : 0
    activeFocusOnTab: false
    opacity: actif ? 1 : 0.5

    Item {
        id: faceConteneur
        anchors.fill: parent
    }

    MouseArea {
        id: zone
        anchors.fill: parent
        hoverEnabled: true
        enabled: bouton.actif
        cursorShape: Qt.PointingHandCursor
        onClicked: bouton.ouvrir()
    }

    Infobulle {
        visible: bouton.infobulle !== "" && zone.containsMouse && !bouton.ouvert
        delay: TorvStyles.infobulleAttenteMs
        text: bouton.infobulle
    }
}
