import QtQuick

// The corner withdrawn: it slides up by its own height over 320 ms and ignores
// the pointer; once the slide has ended it leaves the screen (not painted, not
// hit). Shown again, it is back at once and slides down into place.
Item {
    id: retrait

    property bool retire: false
    property bool parti: false
    property real decalage: 0

    width: 138
    height: 32
    visible: !parti
    enabled: !retire
    clip: false

    Component.onCompleted: {
        parti = retire
        decalage = retire ? -height : 0
    }
    onRetireChanged: {
        if (!retire)
            parti = false
        glissement.stop()
        glissement.from = decalage
        glissement.to = retire ? -height : 0
        glissement.start()
    }

    NumberAnimation {
        id: glissement
        target: retrait
        property: "decalage"
        duration: 320
        easing.type: Easing.OutCubic
        onFinished: if (retrait.retire) retrait.parti = true
    }

    transform: Translate { y: retrait.decalage }
}
