import QtQuick
import Quelso

// One launch row: its marker (check when done, the running thread in progress,
// a dim dot to come), its label on one line, and its count when it has one.
//   LigneDEtape { libelle: "Films"; etat: "faite"; compte: "1 234"; salon: false }
Item {
    id: ligne

    property string libelle
    property string etat: "aVenir"
    property string compte
    property bool salon: false

    implicitHeight: Math.max((salon ? 17 : 15) * 1.3, 18)

    Item {
        id: marqueur
        width: 18
        height: 18
        anchors.verticalCenter: parent.verticalCenter

        IconeRonde {
            objectName: "coche"
            anchors.centerIn: parent
            visible: ligne.etat === "faite"
            nom: "check"
            taille: 16
            couleur: "#A9A3B8"
        }
        Loader {
            anchors.centerIn: parent
            active: ligne.etat === "enCours"
            sourceComponent: FilQuiCourt {
                objectName: "filQuiCourt"
                width: 16
                height: 2
            }
        }
        Rectangle {
            objectName: "point"
            anchors.centerIn: parent
            visible: ligne.etat === "aVenir"
            width: 5
            height: 5
            radius: 2.5
            color: "#3A3645"
        }
    }

    Text {
        objectName: "libelle"
        anchors.left: marqueur.right
        anchors.leftMargin: 14
        anchors.right: compteTexte.visible ? compteTexte.left : parent.right
        anchors.rightMargin: compteTexte.visible ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: ligne.libelle
        textFormat: Text.PlainText
        font.family: "Outfit"
        font.pixelSize: (ligne.salon ? 17 : 15) * MesureTexte.facteurDeTexte
        lineHeight: 1.3
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        maximumLineCount: 1
        color: ligne.etat === "aVenir" ? "#8C8699" : "#F4F2F8"
    }

    TexteTabulaire {
        id: compteTexte
        objectName: "compte"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: ligne.compte.length > 0
        texte: ligne.compte
        taille: ligne.salon ? 15 : 13
        couleur: "#8C8699"
    }
}
