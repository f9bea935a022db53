import QtQuick
import Quelso

// One picture of TorvImage: the address, then each fallback address in turn,
// then the plate; the picture on screen changes only once the next has arrived.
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
    property var largeurDecodage: undefined
    property var largeurPlaque: undefined
    property var annee: undefined
    property var note: undefined

    // The plate rather than the skeleton while a picture loads on the direct path (TorvImage's state).
    property bool plaquePendantChargement: false
    // The whole picture inside the box (over a dimmed copy covering it) rather than covering the box.
    property bool entiere: false
    // Width over height of the picture on screen; 0 until one is shown.
    // Read from the loading picture, which the shown one follows.
    readonly property real proportions: !epuisee && chargeur.status === Image.Ready && chargeur.implicitHeight > 0
                                        ? chargeur.implicitWidth / chargeur.implicitHeight : 0

    readonly property bool aOpacite: opacite !== undefined && opacite !== null
    readonly property bool cheminFondu: fondu && !aOpacite
    readonly property var chaine: (adresse !== "" ? [adresse] : []).concat(TorvImages.nonVides(adressesDeSecours))
    property int indice: 0
    readonly property bool epuisee: indice >= chaine.length
    readonly property string courante: epuisee ? "" : chaine[indice]
    readonly property int largeurPx: TorvImages.largeurPx(largeurDecodage, Screen.devicePixelRatio)
    readonly property bool pret: !epuisee && affiche.status === Image.Ready
    readonly property var largeurDeLaPlaque: largeurPlaque !== undefined && largeurPlaque !== null
                                             ? largeurPlaque : largeurDecodage

    clip: true
    implicitWidth: 200
    implicitHeight: 300

    onAdresseChanged: indice = 0
    onAdressesDeSecoursChanged: indice = 0

    // Loads the current address; the picture on screen changes only once it has arrived.
    Image {
        id: chargeur
        visible: false
        asynchronous: true
        cache: true
        source: racine.courante !== "" ? TorvImages.source(racine.courante, racine.largeurPx) : ""
        onStatusChanged: {
            if (status === Image.Error)
                racine.indice += 1
            else if (status === Image.Ready)
                affiche.source = source
        }
    }

    Item {
        id: contenu
        anchors.fill: parent

        Loader {
            objectName: "squelette"
            anchors.fill: parent
            active: !racine.aOpacite && !racine.epuisee
                    && (racine.cheminFondu ? opacity > 0 : !racine.pret && !racine.plaquePendantChargement)
            opacity: racine.cheminFondu && racine.pret ? 0 : 1
            Behavior on opacity {
                enabled: racine.cheminFondu
                NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
            }
            sourceComponent: TorvSkeleton {}
        }

        Loader {
            objectName: "plaque"
            anchors.fill: parent
            active: !racine.aOpacite
                    && (racine.epuisee || (!racine.cheminFondu && !racine.pret && racine.plaquePendantChargement))
            sourceComponent: NeutralCover {
                titre: racine.titre
                largeur: racine.largeurDeLaPlaque
                annee: racine.annee
                note: racine.note
            }
        }

        // Behind a whole picture: the same picture covering the box, dimmed.
        Image {
            objectName: "fondDeLAffiche"
            anchors.fill: parent
            visible: racine.entiere
            source: racine.entiere ? affiche.source : ""
            asynchronous: false
            cache: true
            fillMode: Image.PreserveAspectCrop
            smooth: false
            opacity: affiche.opacity * 0.28
            Accessible.ignored: true
        }

        Image {
            id: affiche
            objectName: "affiche"
            anchors.fill: parent
            visible: racine.pret
            asynchronous: false
            cache: true
            fillMode: racine.entiere ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            horizontalAlignment: racine.alignement & Qt.AlignLeft ? Image.AlignLeft
                                 : racine.alignement & Qt.AlignRight ? Image.AlignRight : Image.AlignHCenter
            verticalAlignment: racine.alignement & Qt.AlignTop ? Image.AlignTop
                               : racine.alignement & Qt.AlignBottom ? Image.AlignBottom : Image.AlignVCenter
            smooth: !racine.filtreBas
            mipmap: false
            Accessible.ignored: true
            opacity: racine.aOpacite ? racine.opacite : (racine.cheminFondu ? apparition : 1)
            property real apparition: 0
            onStatusChanged: {
                if (status === Image.Ready && racine.cheminFondu && apparition < 1)
                    entree.restart()
            }
            NumberAnimation {
                id: entree
                target: affiche
                property: "apparition"
                from: 0
                to: 1
                duration: 320
                easing.type: Easing.OutQuad
            }
        }
    }
}
