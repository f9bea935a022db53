import QtQuick
import Quelso

// A similar title: its poster (the backdrop when there is none) 1.5 × its width
// high, the title, and "Nouveau · 2019 · Vu". Activation opens the title;
// approaching it (pointer or focus) lets the page preload its record.
TorvFocusable {
    id: carte

    property var cotes: KitDeFiche.cotesConstantes()
    // { affiche, annee, approche, nouveau, ouvrir, titre, visuel, vu }
    property var entree: ({})
    property real largeurCarte: 124.8
    property bool allume: false

    readonly property real s: cotes.echelle
    readonly property real t: cotes.echelleTexte
    readonly property string affiche: ReglesDeSections.imageAcceptee(entree.affiche || "") ? entree.affiche : ""
    readonly property string visuel: ReglesDeSections.imageAcceptee(entree.visuel || "") ? entree.visuel : ""
    readonly property string seconde: ReglesDeSections.secondeLigne(!!entree.nouveau, entree.annee, !!entree.vu)

    function approcher() { if (typeof carte.entree.approche === "function") carte.entree.approche() }
    function ouvrir() { if (typeof carte.entree.ouvrir === "function") carte.entree.ouvrir() }

    zoom: true
    rayon: 12
    onActive: ouvrir()
    onFocusChange: (focalise) => {
        carte.allume = focalise
        if (focalise)
            carte.approcher()
    }
    Accessible.role: Accessible.Button
    Accessible.name: entree.titre || ""

    Column {
        width: carte.largeurCarte
        TorvImage {
            objectName: "image"
            width: carte.largeurCarte
            height: 1.5 * carte.largeurCarte
            adresse: carte.affiche !== "" ? carte.affiche : carte.visuel
            adressesDeSecours: carte.affiche !== "" && carte.visuel !== "" ? [carte.visuel] : []
            titre: carte.entree.titre || ""
            annee: carte.entree.annee
            largeurDecodage: carte.largeurCarte
        }
        Item { width: 1; height: 8 * carte.s }
        Text {
            objectName: "titre"
            width: parent.width
            textFormat: Text.PlainText
            text: carte.entree.titre || ""
            maximumLineCount: 1
            elide: Text.ElideRight
            lineHeight: 1.3
            color: carte.allume ? "#FFFFFF" : "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: 11.2 * carte.s * carte.t
            font.weight: Font.Medium
        }
        Text {
            objectName: "seconde"
            width: parent.width
            visible: carte.seconde !== ""
            textFormat: Text.PlainText
            text: carte.seconde
            maximumLineCount: 1
            elide: Text.ElideRight
            lineHeight: 1.3
            color: "#8C8699"
            font.family: "Outfit"
            font.pixelSize: 9.6 * carte.s * carte.t
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: { carte.allume = true; carte.approcher() }
        onExited: carte.allume = carte.activeFocus
        onClicked: carte.ouvrir()
    }
}
