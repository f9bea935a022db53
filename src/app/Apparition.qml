import QtQuick

// Shows its child after `delai` ms: opacity to 1 and a rise of 12 % of its
// height, both over 420 ms.
Item {
    id: apparition

    property int delai: 0
    property bool montre: false
    default property alias enfant: boite.data

    implicitWidth: boite.childrenRect.width
    implicitHeight: boite.childrenRect.height

    Item {
        id: boite
        width: apparition.width
        height: apparition.height
        opacity: apparition.montre ? 1 : 0
        y: apparition.montre ? 0 : 0.12 * apparition.height
        Behavior on opacity {
            NumberAnimation { duration: 420; easing.type: Easing.OutQuad }
        }
        Behavior on y {
            NumberAnimation { duration: 420; easing.type: Easing.OutCubic }
        }
    }

    Timer {
        interval: Math.max(1, apparition.delai)
        running: true
        onTriggered: apparition.montre = true
    }
}
