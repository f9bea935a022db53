import QtQuick
import Quelso

// A network picture from the disk cache, decoded at the width it is shown (in
// device pixels) and covering its box. When its address fails, the fallback
// addresses are tried in turn; when none gives a picture, the plate shows the
// title's initials or the title on a colour of its own.
//   TorvImage { adresse: affiche; titre: nom; largeurDecodage: 150; adressesDeSecours: [autre] }
// With `opacite` set (a number the caller animates), the picture is drawn at
// that opacity and nothing at all shows while it loads or when every address fails.
// With `fondu`, the picture fades in over its skeleton, and when an address
// comes or goes the old and the new content cross-fade over 320 ms.
Item {
    id: racine

    property string adresse
    property string titre
    property var opacite: undefined
    property int alignement: Qt.AlignCenter
    property var adressesDeSecours: []
    // Low sampling (hero thumbnails, showcase backdrops) instead of medium.
    property bool filtreBas: false
    property bool fondu: false
    property bool plaqueEnChargement: false
    property var largeurDecodage: undefined
    property var largeurPlaque: undefined
    property var annee: undefined
    property var note: undefined

    // The state: the plate rather than the skeleton while a picture loads on the direct path.
    property bool plaquePendantChargement: plaqueEnChargement
    // The whole picture inside the box, over a dimmed copy covering it,
    // rather than the picture covering the box.
    property bool entiere: false
    // Rounded corners drawn with the picture, its skeleton and its plate (a
    // picture covering its box): no mask, no off-screen pass.
    property real rayon: 0
    // Width over height of the picture on screen; 0 until one is shown.
    readonly property real proportions: avecAdresse || !cheminFondu ? pleine.proportions
                                                                    : (vide.item ? vide.item.proportions : 0)

    readonly property bool aOpacite: opacite !== undefined && opacite !== null
    readonly property bool cheminFondu: fondu && !aOpacite
    readonly property bool avecAdresse: adresse !== ""
    readonly property bool epuisee: avecAdresse || !cheminFondu ? pleine.epuisee : (vide.item ? vide.item.epuisee : false)
    readonly property bool pret: avecAdresse || !cheminFondu ? pleine.pret : (vide.item ? vide.item.pret : false)

    property string adressePrecedente: adresse
    // On the fade path the branch with an address keeps its last one while it fades out.
    property string adresseRetenue: adresse

    clip: true
    implicitWidth: 200
    implicitHeight: 300

    onAdresseChanged: {
        if (adresse !== "" && adressePrecedente === "")
            plaquePendantChargement = true
        if (adresse !== "")
            adresseRetenue = adresse
        adressePrecedente = adresse
    }

    property real opacitePleine: avecAdresse ? 1 : 0
    property real opaciteVide: avecAdresse ? 0 : 1
    Behavior on opacitePleine {
        enabled: racine.cheminFondu
        NumberAnimation { duration: 320; easing.type: Easing.OutQuad }
    }
    Behavior on opaciteVide {
        enabled: racine.cheminFondu
        NumberAnimation { duration: 320; easing.type: Easing.OutQuad }
    }

    // The direct path, and the fade path's branch with an address.
    ImageEnChaine {
        id: pleine
        objectName: "branchePleine"
        anchors.fill: parent
        visible: !racine.cheminFondu || racine.opacitePleine > 0
        opacity: racine.cheminFondu ? racine.opacitePleine : 1
        adresse: racine.cheminFondu ? racine.adresseRetenue : racine.adresse
        titre: racine.titre
        opacite: racine.opacite
        alignement: racine.alignement
        // Idle on the fade path until an address comes: the other branch runs the fallbacks.
        adressesDeSecours: racine.cheminFondu && racine.adresseRetenue === "" ? [] : racine.adressesDeSecours
        filtreBas: racine.filtreBas
        fondu: racine.fondu
        largeurDecodage: racine.largeurDecodage
        largeurPlaque: racine.largeurPlaque
        annee: racine.annee
        note: racine.note
        plaquePendantChargement: racine.plaquePendantChargement
        entiere: racine.entiere
        rayon: racine.rayon
    }

    // The fade path's branch without an address: the fallback chain alone.
    Loader {
        id: vide
        anchors.fill: parent
        active: racine.cheminFondu && racine.opaciteVide > 0
        opacity: racine.opaciteVide
        sourceComponent: ImageEnChaine {
            adresse: ""
            titre: racine.titre
            alignement: racine.alignement
            adressesDeSecours: racine.adressesDeSecours
            filtreBas: racine.filtreBas
            fondu: true
            largeurDecodage: racine.largeurDecodage
            largeurPlaque: racine.largeurPlaque
            annee: racine.annee
            note: racine.note
            entiere: racine.entiere
            rayon: racine.rayon
        }
    }
}
