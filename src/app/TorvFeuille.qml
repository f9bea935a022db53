import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quelso

// A modal bottom sheet, opened through TorvCouches: at most `largeurMax`
// wide and `hauteurMax` high (never under the window-buttons corner), on
// frosted glass with rounded top corners, in the caller's salon mode and
// scale. The content closes it through `feuille.fermer(v)`; Escape or a
// press outside dismisses it.
Popup {
    id: feuille

    property Component contenu
    property bool salon: false
    property real facteur: 1
    property real largeurMax: 560
    property real hauteurMax: Infinity
    property bool defilementControle: false
    property var valeur: undefined

    function fermer(v) {
        valeur = v
        close()
    }

    readonly property real hauteurFenetre: T.Overlay.overlay ? T.Overlay.overlay.height : 0
    readonly property real largeurFenetre: T.Overlay.overlay ? T.Overlay.overlay.width : 0

    modal: true
    dim: true
    focus: true
    padding: 0
    margins: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(largeurMax, largeurFenetre)
    // Scroll-controlled sheets may take the whole allowed height; others at most 9/16 of the window.
    height: Math.min(hauteurMax, defilementControle ? hauteurFenetre : hauteurFenetre * 9 / 16,
                     Math.max(1, chargeur.implicitHeight))
    x: (largeurFenetre - width) / 2
    y: hauteurFenetre - height
    background: null

    T.Overlay.modal: Rectangle {
        color: "#8A000000"
    }

    contentItem: TorvSalon {
        salon: feuille.salon
        facteur: feuille.facteur

        VerreGivre {
            objectName: "verreDeFeuille"
            anchors.fill: parent
            rayon: 20
            seulementEnHaut: true
            pose: PoseDuVerre.modale
            opacite: 1

            RacineDuFocus {
                anchors.fill: parent
                focus: true

                Loader {
                    id: chargeur
                    anchors.fill: parent
                    focus: true
                    sourceComponent: feuille.contenu
                    onLoaded: {
                        if (item.hasOwnProperty("feuille"))
                            item.feuille = feuille
                    }
                }
            }
        }
    }

    onClosed: TorvCouches.terminer(feuille, valeur)
}
