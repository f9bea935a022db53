import QtQuick
import Quelso

// The sort button of the chips bar and its pop-up menu: the three sort
// choices, the current one checked; choosing one (even the current one)
// calls `choisi` with its value.
//   SortMenu { tri: ctl.tri; francais: true; onChoisi: (v) => ctl.choisirTri(v) }
TorvFocusable {
    id: tri

    property string tri
    property bool francais: true
    // Empty: the compact 44 × 44 form.
    property string texteDePilule: ""
    property real k: 1
    property bool survole: false
    readonly property alias menu: menu

    signal choisi(string valeur)

    rayon: 999
    zoom: true
    implicitHeight: 50
    onActive: menu.ouvrir()
    onFocusChange: (focalise) => tri.survole = focalise

    Accessible.role: Accessible.Button
    Accessible.name: tri.texteDePilule !== "" ? tri.texteDePilule : menu.infobulle

    TorvMenuBouton {
        id: menu
        objectName: "boutonDuMenuDeTri"
        anchors.fill: parent
        infobulle: L10n.messages.browseSortTip
        couleurMenu: "#1C1A24"
        rayonMenu: 12
        // 48 px below the button's top.
        decalage: Qt.point(0, -2)
        entrees: function() { return ReglesDeLaBarre.entreesDuTri(tri.tri, tri.francais) }
        onChoisi: (valeur) => {
            if (valeur !== undefined && valeur !== null)
                tri.choisi(String(valeur))
        }

        Item {
            anchors.fill: parent
            PiluleDeChrome {
                visible: tri.texteDePilule !== ""
                anchors.fill: parent
                icone: "sort"
                texte: tri.texteDePilule
                actif: false
                survolee: tri.survole
                k: tri.k
            }
            Rectangle {
                visible: tri.texteDePilule === ""
                anchors.fill: parent
                radius: height / 2
                color: tri.survole ? "#14F4F2F8" : "transparent"
                border.width: 1
                border.color: "#2A2733"
                Behavior on color { ColorAnimation { duration: 140 } }
                IconeRonde {
                    anchors.centerIn: parent
                    nom: "sort"
                    taille: 20
                    couleur: tri.survole ? "#F4F2F8" : "#D9D5E3"
                }
            }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: tri.survole = hovered
    }
}
