import QtQuick
import Quelso

// A capsule of the menu on frosted glass: its child clipped to the capsule.
VerreGivre {
    id: surface

    rayon: height / 2
    pose: PoseDuVerre.chrome
    clip: true
}
