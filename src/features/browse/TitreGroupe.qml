import QtQuick

// A group title of the catalogue's sheets, in capitals, 4 px above its rows.
//   TitreGroupe { texte: "Qualité"; k: 1 }
Item {
    id: titre
    property string texte
    property real k: 1
    implicitHeight: libelle.implicitHeight + 4
    Text {
        id: libelle
        objectName: "texteDuGroupe"
        width: parent.width
        textFormat: Text.PlainText
        text: titre.texte.toUpperCase()
        elide: Text.ElideRight
        color: "#A9A3B8"
        font.family: "Outfit"
        font.pixelSize: Math.max(1, 11 * titre.k)
        font.weight: Font.DemiBold
        font.letterSpacing: 1.4
    }
}
