import QtQuick
import Quelso

// One column of a side panel: its title in capitals, then its lines in a list
// that shows whole lines and centres the focused line (else the current choice).
// Lines are built only as they come into view; their heights are known up front.
Item {
    id: colonneVue

    property var colonne: ({ titre: "", lignes: [] })
    property real s: 14
    property real tailleTitre: 11
    // The focused line, −1 when none of this column has the focus.
    property int focalisee: -1
    // The height the lines may take (Infinity: as high as they need).
    property real disponible: Infinity

    readonly property var lignes: colonne && colonne.lignes ? colonne.lignes : []
    readonly property DispositionDeColonne plan: DispositionDeColonne {
        lignes: colonneVue.lignes
        s: colonneVue.s
    }
    readonly property real vue: plan.total >= 0 ? plan.vue(disponible) : 0
    readonly property int cible: plan.total >= 0 ? plan.cible(focalisee) : -1
    readonly property alias liste: liste
    readonly property alias defilement: defilement

    // What the list showed last: a new title or count jumps, a new focus scrolls.
    property string _titre
    property int _nombre: -1
    property int _focalisee: -1
    property bool _positionnee: false

    readonly property real hauteurDuTitre: titre.y + titre.height + 0.4 * s

    implicitHeight: hauteurDuTitre + vue

    function _recadrer() {
        // Read from the plan itself: bindings on it may not have caught up yet.
        const n = colonne && colonne.lignes ? colonne.lignes.length : 0
        const titre = colonne ? colonne.titre : ""
        const v = plan.vue(disponible)
        if (!_positionnee) {
            liste.contentY = plan.centrage(plan.cible(focalisee), v)
            _positionnee = true
        } else if (titre !== _titre || n !== _nombre) {
            defilement.stop()
            liste.contentY = plan.centrage(plan.cible(focalisee), v)
        } else if (focalisee >= 0 && focalisee !== _focalisee) {
            defilement.stop()
            defilement.to = plan.centrage(focalisee, v)
            defilement.start()
        }
        _titre = titre
        _nombre = n
        _focalisee = focalisee
    }

    Connections {
        target: colonneVue.plan
        function onChange() { if (colonneVue._positionnee) colonneVue._recadrer() }
    }
    onFocaliseeChanged: if (_positionnee) _recadrer()
    onVueChanged: if (_positionnee && !defilement.running)
                      liste.contentY = Math.max(0, Math.min(liste.contentY, plan.total - vue))
    Component.onCompleted: _recadrer()

    Text {
        id: titre
        objectName: "titre"
        y: 0.45 * colonneVue.s
        width: parent.width
        textFormat: Text.PlainText
        text: (colonneVue.colonne.titre || "").toUpperCase()
        elide: Text.ElideRight
        maximumLineCount: 1
        lineHeight: 1.3
        color: "#D9D5E3"
        font.family: "Outfit"
        font.pixelSize: Math.max(1, colonneVue.tailleTitre)
        font.weight: Font.Medium
        font.letterSpacing: 0.14 * colonneVue.tailleTitre
    }

    Flickable {
        id: liste
        objectName: "liste"
        y: titre.y + titre.height + 0.4 * colonneVue.s
        width: parent.width
        height: colonneVue.vue
        contentWidth: width
        contentHeight: colonneVue.plan.total
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        readonly property var visibles: colonneVue.plan.total >= 0 ? colonneVue.plan.visibles(contentY, height) : []

        Repeater {
            model: liste.visibles

            LigneVue {
                required property int modelData
                objectName: "ligne" + modelData
                y: colonneVue.plan.total >= 0 ? colonneVue.plan.haut(modelData) : 0
                width: liste.width
                s: colonneVue.s
                ligne: colonneVue.lignes[modelData]
                focalisee: colonneVue.focalisee === modelData
                debutDeGroupe: ligne.aPart === true
                               && (modelData === 0 || colonneVue.lignes[modelData - 1].aPart !== true)
            }
        }
    }

    NumberAnimation {
        id: defilement
        target: liste
        property: "contentY"
        duration: 140
        easing.type: Easing.OutCubic
    }
}
