import QtQuick

// A text block or thumbnail of the hero banner that slides and fades in its
// own layer: changing `opacite` or `decalage` repaints it without rebuilding
// what it holds. Nearly transparent, it lets taps through to what lies under.
Item {
    id: passage

    property real opacite: 1
    property real decalage: 0

    readonly property real opaciteBornee: Math.max(0, Math.min(1, opacite))

    visible: opaciteBornee > 0.001
    opacity: opaciteBornee
    enabled: opaciteBornee >= 0.5
    // One layer for the whole block, so overlapping children fade as one.
    layer.enabled: visible && opaciteBornee < 1
    transform: Translate { x: passage.decalage }
}
