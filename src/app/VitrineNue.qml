import QtQuick
import Quelso

// The empty showcase: the page colour with the brand glyph, faint, in the middle.
Rectangle {
    objectName: "vitrineNue"
    color: "#0B0A0F"

    TorvBrandMark {
        readonly property real cote_: 0.38 * Math.min(parent.width, parent.height)
        anchors.centerIn: parent
        cote: cote_
        width: cote_
        height: cote_
        opacity: 0.1
    }
}
