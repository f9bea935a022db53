import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quelso

// A pop-up menu placed by TorvCouches: its top at `py`, its left edge at
// `px` (its right edge when `aDroite`). Arrows move between the entries,
// Enter or Space chooses, Escape or a press outside closes it. Each entry is
// drawn as an EntreeDeMenu row.
//   entrees: [{ texte: "Lire", valeur: "lire", hauteur: 46, icone: "play_arrow", coche: false,
//               focusInitial: false, infobulle: "", actif: true }]
// Optional per entry: avatar ({ nom, avatar }: a profile's avatar in the slot,
// the check mark then at the right end), separateur (a divider, never chosen),
// couleurTexte, tailleTexte, graisse, espacement (letter spacing),
// couleurIcone, tailleIcone, ecart (slot to label). Entries may also be
// ligneDeMenu records, whose looks left empty or 0 are the row's own.
Popup {
    id: menu

    property var entrees: []
    property real px: 0
    property real py: 0
    property bool aDroite: false
    property color couleur: TorvPalette.surface
    property real rayon: 20
    property bool salon: false
    property real facteur: 1
    property bool premiereEntree: false
    property var valeur: undefined

    function fermer(v) {
        valeur = v
        close()
    }

    readonly property real largeurFenetre: T.Overlay.overlay ? T.Overlay.overlay.width : 0
    readonly property real hauteurFenetre: T.Overlay.overlay ? T.Overlay.overlay.height : 0

    modal: true
    dim: false
    focus: true
    padding: 0
    margins: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The widest entry's own width: the column's would follow the entries, which follow the menu.
    readonly property real largeurDesEntrees: {
        let l = 0
        for (let i = 0; i < repeteur.count; ++i)
            if (repeteur.itemAt(i))
                l = Math.max(l, repeteur.itemAt(i).implicitWidth)
        return l
    }
    width: Math.max(112, Math.min(280, largeurDesEntrees))
    height: colonne.implicitHeight + 16
    x: Math.max(0, Math.min(largeurFenetre - width, aDroite ? px - width : px))
    y: Math.max(0, Math.min(hauteurFenetre - height, py))

    background: Rectangle {
        color: menu.couleur
        radius: menu.rayon
        border.width: 1
        border.color: TorvPalette.filet
    }

    contentItem: TorvSalon {
        salon: menu.salon
        facteur: menu.facteur

        FocusScope {
            id: portee
            objectName: "porteeDuMenu"
            anchors.fill: parent
            focus: true

            function deplacer(pas) {
                const n = repeteur.count
                if (n === 0)
                    return
                let i = -1
                for (let j = 0; j < n; ++j)
                    if (repeteur.itemAt(j).activeFocus)
                        i = j
                let k = i < 0 ? (pas > 0 ? 0 : n - 1) : i + pas
                while (k >= 0 && k < n && !repeteur.itemAt(k).enabled)
                    k += pas
                if (k >= 0 && k < n)
                    repeteur.itemAt(k).forceActiveFocus()
            }
            Keys.onUpPressed: portee.deplacer(-1)
            Keys.onDownPressed: portee.deplacer(1)
            // The tooltip of what opened the menu (still under the pointer, or
            // about to show after its wait) would come over the menu: closed.
            Component.onCompleted: ToolTip.toolTip.close()

            Column {
                id: colonne
                y: 8
                width: parent.width

                Repeater {
                    id: repeteur
                    model: menu.entrees

                    EntreeDeMenu {
                        required property var modelData
                        required property int index
                        objectName: "entree" + index
                        width: colonne.width
                        // The height the placement counted for this entry.
                        height: modelData.hauteur !== undefined ? modelData.hauteur : 48
                        // A divider is passed over by the arrows and never chosen.
                        enabled: modelData.actif !== false && modelData.separateur !== true
                        valeur: modelData.valeur
                        libelle: modelData.texte !== undefined ? modelData.texte : ""
                        icone: modelData.icone !== undefined ? modelData.icone : ""
                        infobulle: modelData.infobulle !== undefined ? modelData.infobulle : ""
                        coche: modelData.coche === true
                        focusInitial: modelData.focusInitial === true
                        avatar: modelData.avatar && modelData.avatar.present !== false ? modelData.avatar : undefined
                        separateur: modelData.separateur === true
                        couleurTexte: modelData.couleurTexte || undefined
                        tailleTexte: modelData.tailleTexte || undefined
                        graisse: modelData.graisse || undefined
                        espacement: modelData.espacement !== undefined ? modelData.espacement : 0
                        couleurIcone: modelData.couleurIcone || undefined
                        tailleIcone: modelData.tailleIcone !== undefined ? modelData.tailleIcone : 17
                        ecart: modelData.ecart !== undefined ? modelData.ecart : 0
                        place: menu.placeDeLEntree(index)
                        onChoisi: (v) => menu.fermer(v)
                    }
                }
            }
        }
    }

    // Where entry `i` is drawn in the column: the declared heights of the
    // entries above it.
    function placeDeLEntree(i) {
        let y = 0
        for (let j = 0; j < i && j < entrees.length; ++j)
            y += entrees[j].hauteur !== undefined ? entrees[j].hauteur : 48
        return y
    }

    // Positioners place their children at the next frame, and a shown
    // pop-up follows a change of its size at the next frame too: the opener
    // lays the rows out before it opens the menu, so that a click already
    // waiting meets the menu at its size.
    function placer() {
        for (let i = 0; i < repeteur.count; ++i)
            repeteur.itemAt(i).placer()
        colonne.forceLayout()
    }

    // An entry marked for the initial focus (the current choice) takes it by itself.
    readonly property bool avecFocusInitial: {
        for (let i = 0; i < entrees.length; ++i)
            if (entrees[i].focusInitial === true)
                return true
        return false
    }
    onOpened: if (premiereEntree && !avecFocusInitial) TorvCouches.marquerLaPremiereEntree(portee)
    onClosed: TorvCouches.terminer(menu, valeur)
}
