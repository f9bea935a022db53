import QtQuick
import Quelso

// The body of the filter sheet (quality and version) and, given a sort, of
// the sort-and-filter sheet (the sort choices above them). Every press
// applies at once; the sheet stays open. Both filters always go together.
//   PanneauFiltres { qualite: "toutes"; version: "toutes"; frenchOnly: false; avecTri: true; tri: "added_ts DESC"
//                    onAppliquer: (q, v) => ...; onTrier: (t) => ... }
FocusScope {
    id: panneau

    property var feuille: null
    property string qualite: "toutes"
    property string version: "toutes"
    property bool frenchOnly: false
    property bool avecTri: false
    property string tri: ""
    property bool francais: true
    property real k: 1

    signal appliquer(string qualite, string version)
    signal trier(string tri)

    // The sheet's own marks: from the values at opening, then the presses.
    property string qualiteCourante
    property string versionCourante
    property string triCourant
    Component.onCompleted: {
        qualiteCourante = qualite
        versionCourante = version
        triCourant = avecTri ? tri : ""
    }

    function poser() {
        panneau.appliquer(panneau.qualiteCourante, panneau.versionCourante)
    }

    objectName: "panneauFiltres"
    focus: true
    implicitHeight: colonne.implicitHeight + 12 + 24

    Flickable {
        anchors.fill: parent
        // 8 px inside the clip on each side: room for a focused row's zoom and ring.
        anchors.leftMargin: 24 - 8
        anchors.rightMargin: 24 - 8
        anchors.topMargin: 12
        anchors.bottomMargin: 24
        contentHeight: colonne.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: colonne
            x: 8
            width: parent.width - 16

            Poignee { width: parent.width }
            Item { width: 1; height: 16 }

            Column {
                visible: panneau.avecTri
                width: parent.width
                TitreGroupe { width: parent.width; texte: L10n.messages.browseSortHeading; k: panneau.k }
                Repeater {
                    model: panneau.avecTri ? ReglesDeLaBarre.sortOptions(panneau.francais) : []
                    LigneChoixFiltre {
                        required property var modelData
                        objectName: "tri:" + modelData.valeur
                        width: colonne.width
                        k: panneau.k
                        libelle: modelData.libelle
                        selectionnee: modelData.valeur === panneau.triCourant
                        autofocus: modelData.valeur === panneau.tri
                        onTouchee: {
                            panneau.triCourant = modelData.valeur
                            panneau.trier(modelData.valeur)
                        }
                    }
                }
                Item { width: 1; height: 20 }
            }

            TitreGroupe { width: parent.width; texte: L10n.messages.detailQuality; k: panneau.k }
            Repeater {
                model: ReglesDeLaBarre.choixDeQualite(panneau.francais)
                LigneChoixFiltre {
                    required property var modelData
                    objectName: "qualite:" + modelData.valeur
                    width: colonne.width
                    k: panneau.k
                    libelle: modelData.libelle
                    selectionnee: modelData.valeur === panneau.qualiteCourante
                    autofocus: !panneau.avecTri && modelData.valeur === panneau.qualite
                    onTouchee: {
                        panneau.qualiteCourante = modelData.valeur
                        panneau.poser()
                    }
                }
            }
            Item { width: 1; height: 20 }

            TitreGroupe { width: parent.width; texte: "Version"; k: panneau.k }
            Text {
                objectName: "noteFrancaisSeul"
                visible: panneau.frenchOnly
                width: parent.width
                topPadding: 4
                bottomPadding: 8
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: L10n.messages.browseFrenchOnlyLivesInSettings
                color: "#8C8699"
                lineHeight: 1.35
                font.family: "Outfit"
                font.pixelSize: Math.max(1, 12 * panneau.k)
            }
            Repeater {
                model: panneau.frenchOnly ? [] : ReglesDeLaBarre.choixDeVersion(panneau.francais)
                LigneChoixFiltre {
                    required property var modelData
                    objectName: "version:" + modelData.valeur
                    width: colonne.width
                    k: panneau.k
                    libelle: modelData.libelle
                    selectionnee: modelData.valeur === panneau.versionCourante
                    onTouchee: {
                        panneau.versionCourante = modelData.valeur
                        panneau.poser()
                    }
                }
            }
            Item { width: 1; height: 20 }

            TorvFocusable {
                id: effacer
                objectName: "toutEffacer"
                width: parent.width
                height: 44 + 6
                rayon: 999
                zoom: true
                onActive: effacer.effacer()
                function effacer() {
                    panneau.qualiteCourante = "toutes"
                    panneau.versionCourante = "toutes"
                    panneau.poser()
                }
                Accessible.role: Accessible.Button
                Accessible.name: texteEffacer.text
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "#1C1A24"
                    border.width: 1
                    border.color: "#2A2733"
                    Text {
                        id: texteEffacer
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: L10n.messages.browseClearAll
                        color: "#F4F2F8"
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, 13.5 * panneau.k)
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: effacer.effacer()
                    }
                }
            }
        }
    }
}
