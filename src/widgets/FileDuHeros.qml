import QtQuick
import Quelso
import Qt5Compat.GraphicalEffects

// The hero's queue: dots, or thumbnails with a thread under each when the
// banner has room. The painters follow the index, the rotation and the pause
// without anything here being rebuilt; a tap on an entry chooses that work.
Item {
    id: file

    property var etat

    readonly property real s: etat ? etat.s : 1
    readonly property int m: etat ? etat.nombre : 0
    readonly property bool vignettes: etat && etat.g.vignettes === true
    readonly property real t: etat && etat.g.largeurVignette ? etat.g.largeurVignette : 0

    width: vignettes ? m * t + Math.max(0, m - 1) * 10 * s : 140 * s
    height: vignettes ? colonne.height : 24 * s

    // Dots.
    Item {
        anchors.fill: parent
        visible: !file.vignettes
        PeintreDesPoints {
            objectName: "heros.points"
            anchors.fill: parent
            nombre: file.m
            echelle: file.s
            index: file.etat ? file.etat.index : 0
            progression: file.etat ? file.etat.fil.valeur : 0
            pause: file.etat ? file.etat.pause : false
        }
        Row {
            anchors.fill: parent
            Repeater {
                model: file.vignettes ? 0 : file.m
                delegate: MouseArea {
                    required property int index
                    objectName: "heros.file." + index
                    width: file.width / Math.max(1, file.m)
                    height: file.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: file.etat.surLaFile(index)
                    Accessible.role: Accessible.Button
                    Accessible.name: file.etat && file.etat.affiches[index] ? String(file.etat.affiches[index].titre) : ""
                    Accessible.description: file.etat ? (L10n.francais, file.etat.valeurDeLEntree(index)) : ""
                    Accessible.selected: file.etat ? file.etat.index === index : false
                }
            }
        }
    }

    // Thumbnails.
    Column {
        id: colonne
        visible: file.vignettes
        spacing: 8 * file.s
        Row {
            spacing: 10 * file.s
            Repeater {
                model: file.vignettes ? file.etat.affiches : []
                delegate: PassageDuHeros {
                    id: vignette
                    required property var modelData
                    required property int index
                    objectName: "heros.file." + index
                    width: file.t
                    height: 9 * file.t / 16
                    opacite: file.etat.index === index ? 1 : (survol.containsMouse ? 0.78 : 0.55)
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.titre ? String(modelData.titre) : ""
                    Accessible.description: (L10n.francais, file.etat.valeurDeLEntree(index))
                    Accessible.selected: file.etat.index === index
                    // The picture clipped to corners of radius 12, in a layer of its own.
                    TorvImage {
                        anchors.fill: parent
                        adresse: vignette.modelData.fond ? String(vignette.modelData.fond) : ""
                        titre: vignette.modelData.titre ? String(vignette.modelData.titre) : ""
                        filtreBas: true
                        largeurDecodage: file.t
                        largeurPlaque: Math.min(file.t, 400)
                        Accessible.ignored: true
                        layer.enabled: true
                        layer.effect: OpacityMask {
                            maskSource: Rectangle { width: file.t; height: 9 * file.t / 16; radius: 12 }
                        }
                    }
                    MouseArea {
                        id: survol
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: file.etat.surLaFile(vignette.index)
                    }
                }
            }
        }
        PeintreDesFils {
            objectName: "heros.fils"
            width: file.width
            height: 2 * file.s
            nombre: file.m
            echelle: file.s
            largeurVignette: file.t
            index: file.etat ? file.etat.index : 0
            progression: file.etat ? file.etat.fil.valeur : 0
            pause: file.etat ? file.etat.pause : false
        }
    }
}
