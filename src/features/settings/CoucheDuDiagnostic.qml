import QtQuick
import Quelso

// The diagnostics page above the shell: shown when the settings ask for it,
// gone (with its state) when it is closed, the focus back where it was.
Loader {
    id: couche
    objectName: "coucheDuDiagnostic"
    active: false
    z: 100
    property Item focusAvant: null

    Connections {
        target: ReglagesKit
        function onDiagnosticDemande() {
            couche.focusAvant = couche.Window.activeFocusItem
            couche.active = true
            couche.forceActiveFocus()
        }
    }

    sourceComponent: DiagnosticPage {
        focus: true
        onFermer: {
            const avant = couche.focusAvant
            couche.active = false
            couche.focusAvant = null
            if (avant)
                avant.forceActiveFocus()
        }
    }
}
