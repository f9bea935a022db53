import QtQuick

// A band over the content that wins every tap made on it (the tap does
// nothing) while the wheel still scrolls what lies under it; inactive, it
// ignores the pointer.
MouseArea {
    property bool active: true
    enabled: active
    acceptedButtons: Qt.AllButtons
    // No wheel handler: the wheel goes on to the content.
}
