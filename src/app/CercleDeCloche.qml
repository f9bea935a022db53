import QtQuick
import Quelso

// The face of the news bell in the bar: the bell on a capsule that lights up
// under the pointer or the focus, with the violet dot when there is news.
Rectangle {
    id: cercle

    property bool point: false
    property bool surligne: false
    readonly property real k: TorvSalon.facteur

    implicitWidth: 38 * k
    implicitHeight: 38 * k
    radius: 999
    color: surligne ? "#14FFFFFF" : "transparent"
    Behavior on color { ColorAnimation { duration: 140 } }

    QuelsoIcon {
        anchors.centerIn: parent
        svg: QuelsoIcons.iconeCloche
        taille: 18 * cercle.k
        width: taille
        height: taille
        couleur: cercle.surligne ? "#F4F2F8" : "#D9D5E3"
    }
    Pastille {
        visible: cercle.point
        diametre: 6 * cercle.k
        y: 9 * cercle.k
        x: parent.width - 10 * cercle.k - width
    }
}
