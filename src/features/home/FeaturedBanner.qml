import QtQuick
import Qt5Compat.GraphicalEffects
import Quelso

// The wide banner of one featured film among the home's rails: its backdrop,
// a veil from the left, a label, the title, the description when there is one,
// and two buttons (play, more info).
//   FeaturedBanner { film: etat.aLaUne; jouer: function() { … }; ouvrir: function() { … } }
Item {
    id: banniere

    // { titre, description, petite, grande }
    property var film: ({})
    property var jouer: null
    property var ouvrir: null

    readonly property real ratio: Screen.devicePixelRatio
    readonly property var fond: ReglesDeLAccueil.fondDeBanniere(width, ratio, film.petite || "", film.grande || "")
    readonly property string description: film.description || ""

    objectName: "banniereALaUne"
    implicitHeight: 280

    // The content, clipped to the rounded corners.
    Rectangle {
        id: cadre
        anchors.fill: parent
        radius: 16
        color: TorvPalette.surface
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: cadre.width; height: cadre.height; radius: 16 }
        }

        TorvImage {
            id: image
            objectName: "fondDeBanniere"
            anchors.fill: parent
            adresse: banniere.fond.adresse
            adressesDeSecours: banniere.fond.secours
            titre: banniere.film.titre || ""
            largeurDecodage: banniere.width
        }

        // Keeps the text readable.
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(TorvPalette.page.r, TorvPalette.page.g, TorvPalette.page.b, 0.94) }
                GradientStop { position: 0.42; color: Qt.rgba(TorvPalette.page.r, TorvPalette.page.g, TorvPalette.page.b, 0.62) }
                GradientStop { position: 0.8; color: Qt.rgba(TorvPalette.page.r, TorvPalette.page.g, TorvPalette.page.b, 0) }
            }
        }

        Column {
            id: colonne
            x: 32
            width: Math.min(560, Math.max(0, banniere.width - 64))
            anchors.verticalCenter: parent.verticalCenter

            LabelPill {
                objectName: "etiquetteALaUne"
                texte: L10n.messages.homeFeatured
                width: Math.min(implicitWidth, colonne.width)
            }
            Item { width: 1; height: 14 }
            Text {
                objectName: "titreALaUne"
                width: colonne.width
                textFormat: Text.PlainText
                text: banniere.film.titre || ""
                maximumLineCount: 1
                elide: Text.ElideRight
                color: TorvPalette.texte
                font.family: "Outfit"
                font.pixelSize: 34
                font.weight: Font.DemiBold
            }
            Item { objectName: "ecartDescription"; width: 1; height: 10; visible: banniere.description !== "" }
            Text {
                objectName: "descriptionALaUne"
                visible: banniere.description !== ""
                width: colonne.width
                textFormat: Text.PlainText
                text: banniere.description
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.5
                color: TorvPalette.texteDoux
                font.family: "Outfit"
                font.pixelSize: 15
            }
            Item { width: 1; height: 20 }
            Row {
                spacing: 12
                BoutonPleinAccueil {
                    objectName: "lectureALaUne"
                    icone: "play_arrow"
                    tailleIcone: 22
                    mot: L10n.messages.commonPlay
                    action: function() { if (banniere.jouer) banniere.jouer() }
                }
                TorvDarkPillButton {
                    objectName: "infosALaUne"
                    icone: "info"
                    mot: L10n.messages.commonMoreInfo
                    action: function() { if (banniere.ouvrir) banniere.ouvrir() }
                }
            }
        }
    }

    // The 1 px border, drawn over the content.
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
}
