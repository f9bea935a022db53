import QtQuick

// The glass's live blur over a part of another item, as VerreGivre draws it:
// a quarter-size copy, a horizontal then a vertical Gaussian pass, the colour
// matrix, cut to the rounded shape `rayons` (top-left, top-right,
// bottom-right, bottom-left). The start-up warm-up places it in its drawings.
Item {
    id: racine

    property Item source: null
    // Off when the blur lies over its own source (a backdrop filter).
    property bool cacherLaSource: true
    property rect sourceRect
    property vector4d rayons: Qt.vector4d(0, 0, 0, 0)
    property real sigma: 30
    property matrix4x4 matrice
    property vector4d decalage

    readonly property size petite: Qt.size(Math.max(1, Math.ceil(width / 4)), Math.max(1, Math.ceil(height / 4)))

    ShaderEffectSource {
        id: dessous
        sourceItem: racine.source
        sourceRect: racine.sourceRect
        textureSize: racine.petite
        smooth: true
        hideSource: racine.cacherLaSource
        visible: false
    }
    ShaderEffect {
        id: horizontal
        width: racine.petite.width
        height: racine.petite.height
        visible: false
        property variant source: dessous
        property vector2d pas: Qt.vector2d(1 / racine.petite.width, 0)
        property real sigma: racine.sigma / 4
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
        width: racine.petite.width
        height: racine.petite.height
        visible: false
        property variant source: apresHorizontal
        property vector2d pas: Qt.vector2d(0, 1 / racine.petite.height)
        property real sigma: racine.sigma / 4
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
        property variant source: flouFini
        property matrix4x4 matrice: racine.matrice
        property vector4d decalage: racine.decalage
        property size taille: Qt.size(racine.width, racine.height)
        property vector4d rayons: racine.rayons
        fragmentShader: "qrc:/qt/qml/Quelso/shaders/matrice.frag.qsb"
    }
}
