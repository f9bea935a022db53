import QtQuick

// The fixed-height block under a poster: its lines stacked from 8 px down, 2 px
// apart, 2 px in from the left; the block keeps its height whatever its lines need.
Item {
    id: bloc

    property real hauteur: 44
    default property alias lignes: colonne.data
    // The width the lines may take.
    readonly property real largeurDesLignes: colonne.width

    implicitWidth: colonne.implicitWidth + 4
    implicitHeight: hauteur
    height: hauteur

    Column {
        id: colonne
        x: 2
        y: 8
        spacing: 2
        width: bloc.width > 0 ? Math.max(0, Math.min(bloc.width, bloc.width - 4)) : implicitWidth
    }
}
