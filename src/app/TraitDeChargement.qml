import QtQuick
import Quelso

// The launch progress line. Without a progress (undefined or NaN) a segment
// runs along the track every 1300 ms; with one, the fill shows the first value
// at once and glides to later ones over 250 ms.
Item {
    id: trait

    property var progres

    readonly property bool indetermine: typeof progres !== "number" || isNaN(progres)
    property real affiche: 0
    property real attente
    property bool _aUnAffiche: false

    function _suivre() {
        // Read from the value itself: the handler may run before `indetermine` is updated.
        if (typeof progres !== "number" || isNaN(progres)) {
            glisse.stop();
            _aUnAffiche = false;
            return;
        }
        const cible = Math.max(0, Math.min(1, progres));
        glisse.stop();
        if (!_aUnAffiche) {
            affiche = cible;
            _aUnAffiche = true;
        } else if (cible !== affiche) {
            glisse.from = affiche;
            glisse.to = cible;
            glisse.start();
        }
    }

    onProgresChanged: _suivre()
    Component.onCompleted: _suivre()

    NumberAnimation {
        id: glisse
        target: trait
        property: "affiche"
        duration: 250
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    NumberAnimation on attente {
        from: 0
        to: 1
        duration: 1300
        loops: Animation.Infinite
        running: trait.indetermine
    }

    PeintreDuTrait {
        objectName: "peintreDuTrait"
        anchors.fill: parent
        progres: trait.indetermine ? -1 : trait.affiche
        phase: trait.indetermine ? trait.attente : -1
        fractionDuSegment: 0.25
    }
}
