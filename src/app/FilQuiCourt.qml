import QtQuick
import Quelso

// The small thread running in the row in progress; it stands still when the
// desktop asks for no animations.
PeintreDuTrait {
    id: fil

    property real course

    implicitWidth: 16
    implicitHeight: 2
    phase: course
    fractionDuSegment: 0.4

    NumberAnimation on course {
        from: 0
        to: 1
        duration: 1600
        loops: Animation.Infinite
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1]
        running: !ReglageAnimations.coupees
    }
}
