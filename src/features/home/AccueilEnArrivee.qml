import QtQuick
import Quelso

// What the home shows while no snapshot is ready: a still hero block and two
// rails of poster blocks. It ignores the pointer and never takes the focus.
Item {
    id: arrivee

    readonly property real k: TorvSalon.facteur
    readonly property real marge: Theme.page(Window.width > 0 ? Window.width : width)
    readonly property real hauteurEcran: Window.height > 0 ? Window.height : height

    objectName: "accueilEnArrivee"
    enabled: false
    activeFocusOnTab: false
    clip: true

    Column {
        width: arrivee.width

        TorvSkeleton {
            objectName: "herosEnArrivee"
            width: arrivee.width
            height: arrivee.hauteurEcran * 0.42
        }

        Repeater {
            model: 2
            Item {
                width: arrivee.width
                height: 36 + titre.height + 14 + rangee.height

                // The title bar: the placeholder's gradient with 4 px corners.
                Rectangle {
                    id: titre
                    x: arrivee.marge
                    y: 36
                    width: 160 * arrivee.k
                    height: 18 * arrivee.k
                    radius: 4
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#FF1C1A24" }
                        GradientStop { position: 1; color: "#FF14131A" }
                    }
                }
                Row {
                    id: rangee
                    x: arrivee.marge
                    y: titre.y + titre.height + 14
                    height: ReglesDeLAccueil.hauteurRailAffiches(arrivee.k) - 40 * arrivee.k
                    spacing: 14
                    Repeater {
                        model: 8
                        TorvSkeleton {
                            width: 150 * arrivee.k
                            height: rangee.height
                        }
                    }
                }
            }
        }
    }
}
