import QtQuick
import Quelso

// The timeline edge: the bottom block (the bar, or the neighbouring channels
// of a live channel without a programme; the time row; the room of the
// command line, kept whether the deck shows or not) and the top row (title
// and overline). Texts are outside text: plain text only.
Item {
    id: rive

    // "posee", "chasse", "directNu" or "directProgramme".
    property string etat: "posee"
    // { titre, surtitre, direct, temps, duree, reste }, each optional.
    property var contenu: ({})
    property real progression
    property real tampon
    property bool pupitreOuvert
    property bool attente
    property var voisines: []
    property string chapitre
    property int commandes: 3
    property int commandesReservees: 0

    signal surPrise(real fraction)
    signal surVisee(real fraction)
    signal surLacher(real fraction)

    readonly property bool direct: etat === "directNu" || etat === "directProgramme"
    readonly property var g: ReglesDeLaRive.geometrie(rive, width, height, commandes, commandesReservees)

    anchors.fill: parent

    EncreRive {
        hauteurDuBloc: rive.g.hautDuBas
        hauteurDuLecteur: rive.height
        part: rive.pupitreOuvert ? 0.46 : 0.34
    }

    BarreRive {
        objectName: "barreRive"
        visible: rive.etat !== "directNu"
        x: rive.g.gauche
        width: rive.width - rive.g.gauche - rive.g.droite
        height: rive.g.hBarre
        y: rive.height - rive.g.basBarre - height
        vue: Qt.size(rive.width, rive.height)
        progression: rive.progression
        tampon: rive.direct ? 0 : rive.tampon
        chasse: rive.etat === "chasse"
        attente: rive.attente
        interactive: !rive.direct
        layer.enabled: true
        onSurPrise: (f) => rive.surPrise(f)
        onSurVisee: (f) => rive.surVisee(f)
        onSurLacher: (f) => rive.surLacher(f)
    }

    Row {
        id: voisines
        objectName: "voisines"
        visible: rive.etat === "directNu"
        enabled: false
        readonly property real s: 1.05 * rive.g.tailleService
        readonly property var fenetre: ReglesDeLaRive.fenetreDesVoisines(rive.voisines, rive.width)
        readonly property var montrees: rive.voisines.slice(fenetre[0], fenetre[0] + fenetre[1])
        x: rive.g.gauche
        width: rive.width - rive.g.gauche - rive.g.droite
        height: 34
        y: rive.height - (rive.g.yBarre - 17) - height
        Repeater {
            model: voisines.montrees
            Item {
                required property var modelData
                width: voisines.width / Math.max(1, voisines.montrees.length)
                height: 34
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: trait.top
                    anchors.bottomMargin: 6
                    width: parent.width - 1.1 * voisines.s
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: parent.modelData.libelle
                    font.pixelSize: voisines.s
                    font.weight: parent.modelData.courante ? 500 : 400
                    color: parent.modelData.courante ? "#F4F2F8" : "#A9A3B8"
                    style: Text.Outline
                    styleColor: "#80000000"
                }
                Rectangle {
                    id: trait
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: 2
                    width: parent.modelData.courante ? 4.4 * voisines.s : 0
                    color: "#FF6B6B"
                }
            }
        }
    }

    Item {
        objectName: "rangeeDuTemps"
        enabled: false
        x: rive.g.gauche
        width: rive.width - rive.g.gauche - rive.g.droite
        height: 1.25 * rive.g.tailleTemps
        y: rive.height - rive.g.basTemps - height
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: rive.g.tailleTemps
            color: "#D9D5E3"
            text: rive.contenu.temps || ""
            Text {
                anchors.left: parent.right
                anchors.baseline: parent.baseline
                visible: !!rive.contenu.duree
                textFormat: Text.PlainText
                font: parent.font
                color: "#A9A3B8"
                text: " / " + (rive.contenu.duree || "")
            }
        }
        Text {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: rive.g.tailleTemps
            color: "#D9D5E3"
            text: rive.contenu.reste || ""
        }
    }

    Text {
        objectName: "chapitre"
        visible: rive.etat === "chasse" && rive.chapitre !== ""
        x: rive.g.gauche
        width: rive.width - rive.g.gauche - rive.g.droite
        y: rive.height - rive.g.basDeLaReplique - height
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        font.pixelSize: 1.15 * rive.g.tailleTemps
        font.weight: 600
        lineHeight: 1.25
        color: "#F4F2F8"
        style: Text.Outline
        styleColor: "#99000000"
        text: rive.chapitre
    }

    // ---- Top group
    EncreHaute { hauteur: rive.g.encreHaute }

    Column {
        objectName: "identite"
        enabled: false
        x: rive.g.gaucheHaut + rive.g.hauteurHaut + rive.g.ecartPorte
        width: rive.width - x - rive.g.droiteHaut
        y: rive.g.haut + (rive.g.hauteurHaut - height) / 2
        spacing: rive.g.ecartTitres
        Text {
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.family: "Outfit"
            font.pixelSize: rive.g.tailleTitre
            font.weight: 500
            font.letterSpacing: -0.1
            lineHeight: 1.15
            color: "#F4F2F8"
            text: rive.contenu.titre || ""
        }
        Row {
            width: parent.width
            height: Math.ceil(1.25 * rive.g.tailleSurtitre)
            Text {
                visible: !!rive.contenu.direct
                textFormat: Text.PlainText
                font.pixelSize: rive.g.tailleSurtitre
                font.weight: 600
                font.letterSpacing: 1.2
                color: "#FF6B6B"
                text: rive.contenu.direct || ""
            }
            Text {
                width: parent.width - x
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: rive.g.tailleSurtitre
                color: "#D9D5E3"
                text: (rive.contenu.direct && rive.contenu.surtitre ? " · " : "") + (rive.contenu.surtitre || "")
            }
        }
    }
}
