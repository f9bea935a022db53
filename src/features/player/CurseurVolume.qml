import QtQuick
import Quelso

// The volume slider of the command line: 0 to 100 across its width, a level
// above 100 shown full, an empty track while muted. A tap down or a drag at p
// asks for p / width × 100.
//   CurseurVolume { cotes: g.ligne; niveau: 80; muet: false; onSurNiveau: (n) => page.volume = n }
Item {
    id: curseur

    // The command line's metrics (`CotesLigne`).
    property var cotes: ({})
    property real niveau: 100
    property bool muet: false

    signal surNiveau(real niveau)

    readonly property real valeur: ReglesDeLaLigne.valeurDuCurseur(niveau, muet)
    readonly property real r: (cotes.boutonVolume || 12) / 2
    readonly property real xBouton: (width - 2 * r) * valeur + r

    implicitWidth: cotes.largeurVolume || 96
    implicitHeight: (cotes.hauteur || 40) + 2 * (cotes.retraitPrise || 0)
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "piste"
        x: curseur.r
        width: Math.max(0, curseur.width - 2 * curseur.r)
        height: curseur.cotes.traitVolume || 3
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: "#33F4F2F8"
    }
    Rectangle {
        objectName: "rempli"
        visible: curseur.xBouton > curseur.r
        x: curseur.r
        width: curseur.xBouton - curseur.r
        height: curseur.cotes.traitVolume || 3
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: "#F4F2F8"
    }
    Rectangle {
        objectName: "bouton"
        x: curseur.xBouton - curseur.r
        width: 2 * curseur.r
        height: width
        radius: curseur.r
        anchors.verticalCenter: parent.verticalCenter
        color: "#F4F2F8"
        antialiasing: true
    }

    MouseArea {
        objectName: "priseDuVolume"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        preventStealing: true
        onPressed: (souris) => curseur.surNiveau(ReglesDeLaLigne.niveauAuPointeur(souris.x, curseur.width))
        onPositionChanged: (souris) => {
            if (pressed)
                curseur.surNiveau(ReglesDeLaLigne.niveauAuPointeur(souris.x, curseur.width))
        }
    }
}
