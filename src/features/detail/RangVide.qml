import QtQuick

// The empty slot of an action row: draws nothing, takes no room.
Item {
    readonly property bool rangVide: true
    width: 0
    height: 0
    visible: false
}
