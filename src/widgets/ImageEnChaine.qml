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
    // Rounded corners drawn with the picture itself (a picture covering its box).
    property real rayon: 0
    readonly property bool arrondie: rayon > 0 && !entiere
    // Width over height of the picture on screen; 0 until one is shown.
    // Read from the loading picture, which the shown one follows.
    readonly property real proportions: !epuisee && chargeur.status === Image.Ready && chargeur.implicitHeight > 0
                                        ? chargeur.implicitWidth / chargeur.implicitHeight : 0

    readonly property bool aOpacite: opacite !== undefined && opacite !== null
    readonly property bool cheminFondu: fondu && !aOpacite
    readonly property var chaine: TorvImages.chaine(adresse, adressesDeSecours)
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

    // An address that cannot be shown (offline, dead, not a picture) is
    // passed over before the loader asks for it.
    AccesDAffiche {
        id: acces
        adresse: racine.courante
        onAbsente: adresse => {
            if (adresse === racine.courante)
                racine.indice += 1
        }
    }

    // Loads the current address; the picture on screen changes only once it has arrived.
    Image {
        id: chargeur
        visible: false
        asynchronous: true
        cache: true
        source: acces.prete !== "" && acces.prete === racine.courante
                ? TorvImages.source(racine.courante, racine.largeurPx) : ""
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
            sourceComponent: TorvSkeleton { rayon: racine.rayon }
        }

        Loader {
            objectName: "plaque"
            anchors.fill: parent
            active: !racine.aOpacite
                    && (racine.epuisee || (!racine.cheminFondu && !racine.pret && racine.plaquePendantChargement))
            sourceComponent: NeutralCover {
                radius: racine.rayon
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
            visible: racine.pret && !racine.arrondie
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

        // The picture with its corners rounded, drawn from the picture's own
        // texture: no off-screen pass, where a mask over the box would need two.
        Loader {
            anchors.fill: parent
            active: racine.arrondie
            visible: racine.pret
            sourceComponent: ShaderEffect {
                objectName: "afficheArrondie"
                opacity: affiche.opacity
                property var source: affiche
                property real rayon: racine.rayon
                property size taille: Qt.size(width, height)
                // The part of the picture that covers the box, as the picture's own fill would crop it.
                readonly property real proportionsBoite: height > 0 ? width / height : 1
                readonly property real proportionsImage: affiche.implicitHeight > 0
                                                         ? affiche.implicitWidth / affiche.implicitHeight
                                                         : proportionsBoite
                readonly property real largeurVue: Math.min(1, proportionsBoite / proportionsImage)
                readonly property real hauteurVue: Math.min(1, proportionsImage / proportionsBoite)
                property rect cadrage: Qt.rect(
                    racine.alignement & Qt.AlignLeft ? 0 : racine.alignement & Qt.AlignRight ? 1 - largeurVue
                                                                                              : (1 - largeurVue) / 2,
                    racine.alignement & Qt.AlignTop ? 0 : racine.alignement & Qt.AlignBottom ? 1 - hauteurVue
                                                                                             : (1 - hauteurVue) / 2,
                    largeurVue, hauteurVue)
                fragmentShader: "qrc:/qt/qml/Quelso/shaders/affiche_arrondie.frag.qsb"
            }
        }
    }
}
