import QtQuick

// The violet dot of the news bell.
Rectangle {
    property real diametre: 6
    objectName: "pastille"
    width: diametre
    height: diametre
    radius: diametre / 2
    color: "#BAA0FF"
}
