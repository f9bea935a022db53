#pragma once
// The QML of a test window that holds `contenu` the way the program's window
// holds a page: inside the salon scale and the focus root.
#include <QByteArray>

namespace quelso::test {

inline QByteArray sceneDuSalon(const QByteArray &contenu, int largeur = 1100, int hauteur = 860)
{
    return QByteArray("import QtQuick\nimport Quelso\nWindow {\n width: ") + QByteArray::number(largeur)
           + "; height: " + QByteArray::number(hauteur) + R"(; color: "#0B0A0F"; visible: true
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
)" + contenu + "\n        }\n    }\n}\n";
}

} // namespace quelso::test
