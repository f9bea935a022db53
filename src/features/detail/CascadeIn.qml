import QtQuick

// Its content fades in and rises 14 px into place over 380 ms, once, when first shown.
Item {
    id: cascade
    default property alias contenu: porteur.data
    implicitWidth: porteur.childrenRect.width
    implicitHeight: porteur.childrenRect.height
    Item {
        id: porteur
        width: cascade.width
        height: cascade.height
        opacity: 0
        y: 14
        Component.onCompleted: entree.start()
        ParallelAnimation {
            id: entree
            NumberAnimation { target: porteur; property: "opacity"; to: 1; duration: 380; easing.type: Easing.OutCubic }
            NumberAnimation { target: porteur; property: "y"; to: 0; duration: 380; easing.type: Easing.OutCubic }
        }
    }
}
