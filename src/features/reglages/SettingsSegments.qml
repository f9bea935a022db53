import QtQuick
import Quelso

// A segmented choice: one chip per option ({value, label}), aligned to the end
// of the line; pressing a chip calls choisi with its value, selected or not.
Item {
    id: segments
    property var value
    property var options: []
    signal choisi(var valeur)

    implicitWidth: {
        let w = 0
        for (let i = 0; i < repetiteur.count; ++i)
            w += (repetiteur.itemAt(i) ? repetiteur.itemAt(i).implicitWidth : 0) + (i > 0 ? 6 : 0)
        return w
    }
    implicitHeight: puces.implicitHeight

    Flow {
        id: puces
        width: segments.width
        spacing: 6
        layoutDirection: Qt.RightToLeft

        Repeater {
            id: repetiteur
            // Reversed so that the options read in order, right-aligned.
            model: segments.options.slice().reverse()
            delegate: TorvPuce {
                required property var modelData
                libelle: modelData.label
                selectionnee: modelData.value === segments.value
                hauteur: 44
                marge: 16
                taillePolice: 14
                // The row's OK moves the focus here, so that a remote chooses too.
                peutFocaliser: true
                onTouchee: segments.choisi(modelData.value)
            }
        }
    }
}
