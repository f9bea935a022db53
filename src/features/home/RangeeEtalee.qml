import QtQuick
import Quelso

// A rail of the home: a MediaRail that shows 4 cards on its first frame, then
// 2 more after each frame until all are shown. Cards already built stay as
// the rail grows and when a new list of cards comes (each card reads its own
// entry again); a focused card keeps the focus across a new list, found by
// its key wherever the list moved it. Each card sits centred in its slot, so
// it keeps its own size.
//   RangeeEtalee { titre: "Reprendre"; hauteur: h; cartes: liste
//                  carte: Component { ResumeCard { required property int index; ... } } }
Item {
    id: rangee

    property string titre
    property real hauteur: 168
    // The row's configuration: its item count is the length of this list.
    property var cartes: []
    // Built with the initial property `index`.
    property Component carte: null
    // What "See all" runs, or null for none.
    property var voirTout: null

    readonly property alias visibles: etat.visibles
    readonly property alias rail: rail

    implicitHeight: rail.implicitHeight

    RangeeEtaleeState {
        id: etat
        onVisiblesChanged: rangee.synchroniser()
    }

    ListModel { id: elements }
    // The keys of the cards shown, to find the focused card in the next list.
    property var clesMontrees: []
    function clesDe(liste) { return Array.from(liste ? liste : [], c => c.cle || "") }

    function synchroniser() {
        while (elements.count > etat.visibles)
            elements.remove(elements.count - 1)
        while (elements.count < etat.visibles)
            elements.append({})
    }
    // The count is set here rather than bound, so that the focused card is
    // known before a shorter list removes its slot.
    function renouveler() {
        const cles = rangee.clesDe(rangee.cartes)
        const place = etat.placeDuFocus(rail.liste)
        const cible = place >= 0 ? etat.nouvellePlace(rangee.clesMontrees, cles, place) : -1
        rangee.clesMontrees = cles
        etat.nombre = cles.length
        if (cible >= 0)
            etat.montrerAuMoins(cible + 1)
        synchroniser()
        if (cible >= 0 && cible !== place) {
            rail.liste.forceLayout()
            etat.focaliserDans(rail.liste.itemAtIndex(cible))
        } else if (cible >= 0 && etat.placeDuFocus(rail.liste) < 0) {
            etat.focaliserDans(rail.liste.itemAtIndex(cible))
        }
    }
    onCartesChanged: renouveler()
    onCarteChanged: { elements.clear(); synchroniser() }
    Component.onCompleted: { rangee.clesMontrees = rangee.clesDe(rangee.cartes); etat.nombre = rangee.clesMontrees.length; synchroniser() }

    Component {
        id: lienVoirTout
        SeeAll { action: rangee.voirTout }
    }

    MediaRail {
        id: rail
        width: rangee.width
        titre: rangee.titre
        hauteur: rangee.hauteur
        modele: elements
        nombre: elements.count
        voirTout: typeof rangee.voirTout === "function" ? lienVoirTout : null
        delegue: Component {
            // The card's slot: the rail's height, the card centred in it.
            Item {
                id: emplacement
                required property int index
                property Item contenu: null
                width: contenu ? contenu.width : 0
                height: rangee.hauteur
                Component.onCompleted: {
                    if (rangee.carte) {
                        contenu = rangee.carte.createObject(emplacement, { index: emplacement.index })
                        if (contenu)
                            contenu.y = Qt.binding(function() { return (emplacement.height - contenu.height) / 2 })
                    }
                }
            }
        }
    }
}
