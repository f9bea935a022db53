import QtQuick
import Quelso

// Fades its brand in over 700 ms of frames, continuing from where the previous
// start-up screen left it; fully shown at once when animations are off.
Item {
    id: fondu

    default property alias marque: calque.data

    implicitWidth: calque.childrenRect.width
    implicitHeight: calque.childrenRect.height

    EtatDuFondu {
        id: etat
        animationsCoupees: ReglageAnimations.coupees
    }

    FrameAnimation {
        running: etat.enMarche
        onRunningChanged: if (running) etat.demarrer()
        onTriggered: etat.avancer(elapsedTime * 1000)
    }

    Item {
        id: calque
        objectName: "calqueDeLaMarque"
        anchors.fill: parent
        opacity: etat.opacite
        layer.enabled: opacity < 1
    }
}
