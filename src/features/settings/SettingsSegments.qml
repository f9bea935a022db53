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
            // By position, read from the end so that the options read in
            // order, right-aligned; new labels (another language) then keep
            // the chips, and the focus on the one that was chosen.
            model: segments.options.length
            delegate: TorvPuce {
                required property int index
                readonly property var option: segments.options[segments.options.length - 1 - index]
                libelle: option ? option.label : ""
                selectionnee: option !== undefined && option.value === segments.value
                hauteur: 44
                marge: 16
                taillePolice: 14
                // The row's OK moves the focus here, so that a remote chooses too.
                peutFocaliser: true
                onTouchee: segments.choisi(option.value)
            }
        }
    }
}
