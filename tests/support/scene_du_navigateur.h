#pragma once
// The program's window as the page tests build it: the salon, the focus root
// and the window frame around a root navigator, the navigator made only once
// the test has put in the window's frame layer (Loader "chargeur" turned on).
#include <QByteArray>

namespace quelso::test {

// The scene with `dessus` (QML items) laid over the navigator in the frame;
// with `salonDesReglages`, the living-room display follows the settings as in
// the program's root.
inline QByteArray sceneDuNavigateur(const QByteArray &dessus = {}, bool salonDesReglages = false)
{
    const QByteArray salon = salonDesReglages
        ? QByteArray("salon: ReglagesInterface.salon; facteur: Theme.k(width, height, ReglagesInterface.salon)")
        : QByteArray();
    return R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 740; color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
    TorvSalon {
        anchors.fill: parent
        )" + salon + R"(
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            TorvCadreFenetre {
                anchors.fill: parent
                focus: true
                Loader {
                    objectName: "chargeur"
                    anchors.fill: parent
                    active: false
                    focus: true
                    sourceComponent: TorvNavigateur {
                        objectName: "navigateurRacine"; anchors.fill: parent; place: -1; focus: true
                    }
                }
)" + dessus + R"(
            }
        }
    }
})";
}

inline const QByteArray kSceneDuNavigateur = sceneDuNavigateur();

} // namespace quelso::test
