import QtQuick
import Quelso

// A season chip of the episodes section: the shared chip at the record page's
// scale, with its check mark when the whole season has been watched.
//   PuceFiche { cotes: c; libelle: "Saison 2"; selectionnee: true; saisonVue: true; action: choisir }
TorvPuce {
    id: puce

    property var cotes: KitDeFiche.cotesConstantes()
    property var action: null
    property bool saisonVue: false

    readonly property real s: cotes.echelle

    coche: saisonVue
    hauteur: 30.4 * s
    marge: 12.8 * s
    taillePolice: 11.2 * s
    zoom: true
    Accessible.role: Accessible.Button
    Accessible.name: libelle
    onTouchee: if (puce.action) puce.action()
}
