import QtQuick
import Quelso

// A dark glass panel behind its child, cut to a rounded rectangle. The caller
// says where the panel sits (`pose`); the material follows (ChoixDuVerre):
// `flou` blurs live what lies under it (the item `fondDuFlou`, else the
// window's layer that does not hold the panel), `givre` draws the published
// frost under it, `sec` a dense veil.
//   VerreGivre { rayon: 20; pose: PoseDuVerre.modale; Text { ... } }
Item {
    id: verre

    default property alias contenu: enfant.data
    property real rayon: 0
    property bool seulementEnHaut: false
    property int pose: PoseDuVerre.modale
    property real opacite: 1
    property Item fondDuFlou: null

    readonly property int matiere: ChoixDuVerre.matiere(pose, Televiseur.actif)
    readonly property alias rendu: rendu

    implicitWidth: enfant.children.length > 0 ? enfant.children[0].implicitWidth : 0
    implicitHeight: enfant.children.length > 0 ? enfant.children[0].implicitHeight : 0

    Loader {
        id: flou
        objectName: "coucheDuFlou"
        anchors.fill: parent
        active: verre.matiere === MatiereDuVerre.flou && verre.opacite > 0 && rendu.fond !== null
                && verre.width >= 1 && verre.height >= 1
        sourceComponent: Item {
            // A quarter of the resolution: sigma 30 spans 7.5 texels.
            readonly property size petite: Qt.size(Math.max(1, Math.ceil(verre.width / 4)),
                                                   Math.max(1, Math.ceil(verre.height / 4)))

            ShaderEffectSource {
                id: dessous
                sourceItem: rendu.fond
                sourceRect: rendu.rectDansLeFond
                textureSize: parent.petite
                smooth: true
                hideSource: false
                visible: false
            }
            ShaderEffect {
                id: horizontal
                width: parent.petite.width
                height: parent.petite.height
                visible: false
                property variant source: dessous
                property vector2d pas: Qt.vector2d(1 / parent.petite.width, 0)
                property real sigma: rendu.sigmaDuFlou / 4
                fragmentShader: "qrc:/qt/qml/Quelso/shaders/flou.frag.qsb"
            }
            ShaderEffectSource {
                id: apresHorizontal
                sourceItem: horizontal
                hideSource: true
                smooth: true
                visible: false
            }
            ShaderEffect {
                id: vertical
                width: parent.petite.width
                height: parent.petite.height
                visible: false
                property variant source: apresHorizontal
                property vector2d pas: Qt.vector2d(0, 1 / parent.petite.height)
                property real sigma: rendu.sigmaDuFlou / 4
                fragmentShader: "qrc:/qt/qml/Quelso/shaders/flou.frag.qsb"
            }
            ShaderEffectSource {
                id: flouFini
                sourceItem: vertical
                hideSource: true
                smooth: true
                visible: false
            }
            ShaderEffect {
                anchors.fill: parent
                opacity: Math.max(0, Math.min(1, verre.opacite))
                property variant source: flouFini
                property matrix4x4 matrice: rendu.matriceDuFlou
                property vector4d decalage: rendu.decalageDuFlou
                property size taille: Qt.size(verre.width, verre.height)
                property vector4d rayons: verre.seulementEnHaut ? Qt.vector4d(verre.rayon, verre.rayon, 0, 0)
                                                                : Qt.vector4d(verre.rayon, verre.rayon, verre.rayon, verre.rayon)
                fragmentShader: "qrc:/qt/qml/Quelso/shaders/matrice.frag.qsb"
            }
        }
    }

    RenduVerre {
        id: rendu
        objectName: "renduVerre"
        anchors.fill: parent
        rayon: verre.rayon
        seulementEnHaut: verre.seulementEnHaut
        matiere: verre.matiere
        opacite: verre.opacite
        fond: verre.matiere === MatiereDuVerre.flou ? (verre.fondDuFlou ? verre.fondDuFlou : defaut) : null
        property Item defaut: verre.Window.window && verre.visible ? rendu.fondParDefaut() : null
    }

    Item {
        id: enfant
        anchors.fill: parent
    }
}
