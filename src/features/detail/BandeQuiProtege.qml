import QtQuick

// A band over the content that wins every tap made on it (the tap does
// nothing) while the wheel still scrolls what lies under it; inactive, it
// ignores the pointer.
MouseArea {
    property bool active: true
    enabled: active
    acceptedButtons: Qt.AllButtons
    // The wheel goes on to the content.
    onWheel: (roue) => roue.accepted = false
}
