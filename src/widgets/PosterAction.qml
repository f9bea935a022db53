import QtQml

// One entry of a poster card's menu.
QtObject {
    property string icone
    property string libelle
    property var action: null
}
