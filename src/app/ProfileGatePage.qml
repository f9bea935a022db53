import QtQuick
import Quelso

// The profile gate: who is watching. Each tile enters its profile, after
// that profile's own parental code when it has one.
FocusScope {
    id: porte
    focus: true
    objectName: "porte"

    property string ecran
    property var etatDeRoute
    property var arguments: ({})

    property var profils: PorteDesProfils.profils()

    Rectangle {
        anchors.fill: parent
        color: TorvPalette.page
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 720)
        spacing: 28

        Text {
            objectName: "titreDeLaPorte"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: L10n.messages.gateTitle
            font.family: "Outfit"
            font.pixelSize: 34
            font.weight: Font.DemiBold
            color: TorvPalette.texte
        }

        Flow {
            id: tuiles
            objectName: "tuiles"
            width: Math.min(parent.width, porte.profils.length * 152)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24

            Repeater {
                model: porte.profils

                TorvFocusable {
                    objectName: "tuile" + index
                    autofocus: index === 0
                    rayon: 20
                    onActive: PorteDesProfils.entrer(modelData.id, porte)

                    Column {
                        width: 128
                        spacing: 10

                        Rectangle {
                            width: 128
                            height: 128
                            radius: 20
                            color: "#1C1A24"
                            border.width: 1
                            border.color: "#33FFFFFF"
                            Text {
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: modelData.avatar
                                font.pixelSize: 56
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: PorteDesProfils.entrer(modelData.id, porte)
                            }
                        }
                        Text {
                            objectName: "nomDeTuile" + index
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            text: modelData.nom
                            font.family: "Outfit"
                            font.pixelSize: 16
                            color: TorvPalette.texte
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            textFormat: Text.PlainText
                            visible: modelData.verrouille
                            text: L10n.messages.gateLocked
                            font.family: "Outfit"
                            font.pixelSize: 12
                            color: TorvPalette.texteSecondaire
                        }
                    }
                }
            }
        }
    }
}
