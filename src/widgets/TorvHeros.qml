import QtQuick
import Quelso

// The hero banner at the top of the home screen and the browse pages: up to
// five featured works, one at a time, with their picture, texts, action row
// and queue. The state (selection, rotation, pause, gestures) is the C++ item
// this file lays out; nothing here is created or destroyed by an animation.
//   TorvHeros { width: parent.width; items: oeuvres; cadence: 8000; hauteurVisible: h; haut: 78
//               surprise: function() { ... } }
TorvHerosState {
    id: heros

    readonly property var g: heros.geometrie
    readonly property real s: g.echelle !== undefined ? g.echelle : 1
    readonly property bool carte: g.carte === true
    readonly property var courante: heros.nombre > 0 ? heros.affiches[Math.min(heros.index, heros.nombre - 1)] : null

    width: parent ? parent.width : 0

    Accessible.role: Accessible.Grouping
    Accessible.name: courante ? courante.titre : ""
    Accessible.description: heros.valeur

    // The pointer over the banner holds the rotation.
    HoverHandler {
        onHoveredChanged: heros.pointeurDessus = hovered
    }

    // 1. The picture, its frost published for the glass over it.
    DecorPublie {
        id: decor
        objectName: "decorDuHeros"
        x: 0; y: 0
        width: heros.width
        height: heros.g.hauteur !== undefined ? heros.g.hauteur : 0
        peintre: peintre
        debord: heros.debord
        GivreDeLaPage {
            anchors.fill: parent
            givre: heros.givre
            rectDuGivre: heros.rectDuGivre
            PeintreDuHeros {
                id: peintre
                objectName: "heros.visuel"
                x: zone.x; y: zone.y; width: zone.width; height: zone.height
                cleCourante: heros.cleCourante
                clePrecedente: heros.clePrecedente
                fondu: heros.fondu.valeur
                Component.onCompleted: heros.brancher(peintre)
            }
        }
    }

    // 2. A tap on the picture opens the work.
    MouseArea {
        objectName: "heros.ouvrir"
        visible: heros.nombre > 0
        x: heros.carte ? heros.g.carteX : 0
        y: heros.carte ? heros.g.carteY : 0
        width: heros.carte ? heros.g.carteL : heros.width
        height: heros.carte ? heros.g.carteH : (heros.g.basDuVisuel || 0)
        cursorShape: Qt.PointingHandCursor
        onClicked: heros.ouvrirCourant()
    }

    // 3. One text block per work; only the current and the outgoing one show.
    Repeater {
        model: heros.affiches
        delegate: PassageDuHeros {
            id: bloc
            required property var modelData
            required property int index
            objectName: "heros.texte." + modelData.cle
            x: heros.carte ? heros.g.carteX + 12 * heros.s : heros.g.marge
            y: heros.carte ? heros.g.carteY + heros.g.carteH - 196 * heros.s
                           : heros.g.basDuVisuel - heros.g.basDesTextes - 72 * heros.s - texte.height
            width: heros.carte ? heros.g.carteL - 24 * heros.s : heros.g.largeurDuTexte
            height: heros.carte ? 110 * heros.s : texte.height
            opacite: heros.passage, heros.alphaDuTexte(index)
            decalage: heros.passage, heros.decalageDuTexte(index)
            Accessible.ignored: index !== heros.index
            TexteDuHeros {
                id: texte
                width: parent.width
                etat: heros
                oeuvre: bloc.modelData
                geometrie: heros.g
            }
        }
    }

    // 4. The action row.
    RangeeDActions {
        id: rangee
        objectName: "heros.rangee"
        visible: heros.nombre > 0
        etat: heros
        oeuvre: heros.courante
        x: heros.carte ? heros.g.carteX + 12 * heros.s : heros.g.marge
        y: heros.carte ? heros.g.carteY + heros.g.carteH - 70 * heros.s
                       : heros.g.basDuVisuel - heros.g.basDesTextes - height
        width: heros.carte ? heros.g.carteL - 24 * heros.s
                           : Math.max(0, heros.width - 2 * heros.g.marge - heros.g.largeurDeLaFile - 24 * heros.s)
        height: 48 * heros.s
    }

    // 5. The queue.
    FileDuHeros {
        id: file
        objectName: "heros.file"
        visible: heros.nombre >= 2
        etat: heros
        x: heros.carte ? (heros.width - width) / 2 : heros.width - heros.g.marge - width
        y: heros.carte ? heros.g.carteY + heros.g.carteH + (24 * heros.s - height) / 2
                       : heros.g.basDuVisuel - heros.g.basDesTextes - height - (heros.g.vignettes ? 0 : 12 * heros.s)
    }

    // 6. "Surprends-moi", when the page offers it.
    TorvDarkPillButton {
        objectName: "heros.surprise"
        visible: typeof heros.surprise === "function" && heros.nombre > 0
        petit: true
        icone: "casino"
        mot: L10n.messages.heroSurpriseMe
        action: function() { if (typeof heros.surprise === "function") heros.surprise() }
        x: heros.carte ? heros.g.carteX + heros.g.carteL - 12 * heros.s - width : heros.width - 22 - width
        // A gap under the bar: at the top of the page the pill would touch it.
        y: heros.carte ? heros.g.carteY + 12 * heros.s : heros.g.haut + 12 * heros.s
    }

    MarqueImage { nom: "Heros" }
}
