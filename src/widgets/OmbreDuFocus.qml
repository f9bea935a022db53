import QtQuick
import Qt5Compat.GraphicalEffects

// The shadow under a focused TorvFocusable, sized by its loader. In a file of
// its own: the effects module is loaded when a first shadow shows, not with
// every screen that holds a focusable element.
RectangularGlow {
    // The corner radius of the focused element.
    property real rayon: 0

    glowRadius: 18
    spread: 0
    cornerRadius: rayon + 1 + glowRadius
    color: "#8C000000"
}
