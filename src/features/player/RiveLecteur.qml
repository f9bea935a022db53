import QtQuick
import QtQuick.Controls
import Quelso

// The timeline edge: the bottom block (the bar, or the neighbouring channels
// of a live channel without a programme; the time row; the command line while
// the deck is open, its room kept whether it shows or not; the deck's side
// panel), and the top row (back door, title and overline, quality pills).
// Both slide in with the chrome and withdraw before the up-next panel. Texts
// are outside text: plain text only. Indexes are -1 for none.
//   RiveLecteur { etat: "posee"; contenu: page.contenuRive; progression: 0.3
//                 pupitreOuvert: true; commandes: [...]; pastilles: [...]; volume: ({ ... })
//                 onSurSortie: page.sortir(); onSurPointeur: (dedans) => ... }
Item {
    id: rive

    // "posee", "chasse", "directNu" or "directProgramme".
    property string etat: "posee"
    // The texts: title, overline, live word, times; an empty one is not shown.
    property contenuDeLaRive contenu
    property real progression
    property real tampon
    // The bar's markers in seconds.
    property reperesBarre reperes
    property bool pupitreOuvert
    // The up-next panel's animation value (0 when there is none) and whether
    // that panel takes the bottom of the screen.
    property real animationDesSuivants: 0
    property bool suivantsEnBas: false
    property int motAllume: -1
    // Quality labels of the media played.
    property var qualites: []
    // A set sleep timer: the time left ("24 min") or the end of the episode; empty when off.
    property string minuteur
    // The deck words drawn, and the planned words (drawn and to come).
    property var pastilles: []
    property var motsPlanifies: []
    // [{ icone, infobulle, pas, taille, action }].
    property var commandes: []
    property int commandesReservees: 0
    // { niveau, muet, infobulle, surMuet, surNiveau }.
    property var volume: ({ niveau: 100, muet: false })
    // The deck traversal: its place ("dehors", "porte", "offre", "barre", "commande",
    // "pastille", "panneau"), word, command, column and that column's line.
    property parcoursDuPupitre parcours
    property bool panneauAuClavier: false
    property bool attente
    // A bare live channel's neighbours: a list of chaineVoisine.
    property var voisines: []
    property string chapitre
    property bool pleinEcran: false

    signal surSortie()
    signal surPleinEcran()
    signal surMot(int index)
    signal surPointeur(bool dedans)
    signal surPrise(real fraction)
    signal surVisee(real fraction)
    signal surLacher(real fraction)

    readonly property bool direct: etat === "directNu" || etat === "directProgramme"
    readonly property string lieu: parcours.lieu !== "" ? parcours.lieu : "dehors"
    readonly property var g: ReglesDeLaRive.geometrie(rive, width, height, commandes.length, commandesReservees,
                                                      pastilles, motsPlanifies)
    readonly property real largeurDuBas: width - g.gauche - g.droite
    readonly property var motDuPanneau: pupitreOuvert && lieu === "panneau" && parcours.mot >= 0
                                        && parcours.mot < pastilles.length ? pastilles[parcours.mot] : null

    // Entrance and withdrawal before the up-next panel.
    readonly property bool avecCourbe: ApparitionDeLHabillage.presente
    readonly property real courbe: ApparitionDeLHabillage.courbe
    readonly property real retrait: Math.max(0, Math.min(1, animationDesSuivants / 0.6))

    anchors.fill: parent

    // ---- Bottom group
    Item {
        id: groupeBas
        objectName: "groupeDuBas"
        width: rive.width
        height: rive.height
        readonly property bool suit: rive.suivantsEnBas
        readonly property bool pointeurDedans: survolDuBas.hovered
                                               && survolDuBas.point.position.y >= rive.height - rive.g.hautDuBas
        onPointeurDedansChanged: rive.surPointeur(pointeurDedans)
        enabled: !(suit && rive.animationDesSuivants > 0)
        visible: !(suit && rive.retrait >= 1)
        transform: Translate {
            y: (rive.avecCourbe ? (1 - rive.courbe) * 1.15 * rive.height : 0)
               + (groupeBas.suit ? rive.retrait * rive.g.hautDuBas : 0)
        }

        EncreRive {
            hauteurDuBloc: rive.g.hautDuBas
            hauteurDuLecteur: rive.height
            part: rive.pupitreOuvert ? 0.46 : 0.34
        }

        // The pointer over the bottom block (from the bottom of the view up to
        // its top). A handler of the group sees the pointer over any of its
        // pieces without taking it from them.
        HoverHandler {
            id: survolDuBas
        }

        BarreRive {
            objectName: "barreRive"
            visible: rive.etat !== "directNu"
            x: rive.g.gauche
            width: rive.largeurDuBas
            height: rive.g.hBarre
            y: rive.height - rive.g.basBarre - height
            vue: Qt.size(rive.width, rive.height)
            progression: rive.progression
            tampon: rive.direct ? 0 : rive.tampon
            reperes: rive.reperes
            chasse: rive.etat === "chasse"
            attente: rive.attente
            visee: rive.lieu === "barre"
            interactive: !rive.direct
            layer.enabled: true
            onSurPrise: (f) => rive.surPrise(f)
            onSurVisee: (f) => rive.surVisee(f)
            onSurLacher: (f) => rive.surLacher(f)
        }

        Item {
            id: voisines
            objectName: "voisines"
            visible: rive.etat === "directNu"
            enabled: false
            readonly property real s: 1.05 * rive.g.tailleService
            readonly property var toutes: Array.from(rive.voisines)
            readonly property var fenetre: ReglesDeLaRive.fenetreDesVoisines(toutes.length,
                                                                              toutes.findIndex(v => v.courante), rive.width)
            readonly property var montrees: toutes.slice(fenetre.debut, fenetre.debut + fenetre.nombre)
            readonly property real chevron: 1.6 * s
            x: rive.g.gauche
            width: rive.largeurDuBas
            height: 34
            y: rive.height - (rive.g.yBarre - 17) - height
            layer.enabled: true

            IconeCernee {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                icone: "chevron_left"
                taille: voisines.chevron
                couleur: Qt.rgba(1, 1, 1, 0.4)
            }
            Row {
                id: cellules
                objectName: "cellulesDesVoisines"
                x: voisines.chevron
                width: voisines.width - 2 * voisines.chevron
                height: parent.height
                Repeater {
                    model: voisines.montrees
                    Item {
                        required property var modelData
                        width: cellules.width / Math.max(1, voisines.montrees.length)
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
                            font.family: "Outfit"
                            font.pixelSize: Math.max(1, voisines.s)
                            font.weight: parent.modelData.courante ? 500 : 400
                            lineHeight: 1.3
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
            IconeCernee {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                icone: "chevron_right"
                taille: voisines.chevron
                couleur: Qt.rgba(1, 1, 1, 0.4)
            }
        }

        Item {
            objectName: "rangeeDuTemps"
            enabled: false
            x: rive.g.gauche
            width: rive.largeurDuBas
            height: 1.25 * rive.g.tailleTemps
            y: rive.height - rive.g.basTemps - height
            layer.enabled: true
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.family: "Outfit"
                font.pixelSize: Math.max(1, rive.g.tailleTemps)
                lineHeight: 1.2
                color: "#D9D5E3"
                text: rive.contenu.temps
                Text {
                    anchors.left: parent.right
                    anchors.baseline: parent.baseline
                    visible: rive.contenu.duree !== ""
                    textFormat: Text.PlainText
                    font: parent.font
                    color: "#A9A3B8"
                    text: " / " + rive.contenu.duree
                }
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.family: "Outfit"
                font.pixelSize: Math.max(1, rive.g.tailleTemps)
                lineHeight: 1.2
                color: "#D9D5E3"
                text: rive.contenu.reste
            }
        }

        Loader {
            objectName: "ligneDuLecteur"
            active: rive.pupitreOuvert
            x: rive.g.gauche
            width: rive.largeurDuBas
            height: rive.g.hauteurLigne
            y: rive.height - (rive.g.bas + rive.g.margeBas) - height
            sourceComponent: LigneLecteur {
                objectName: "ligneLecteur"
                cotes: rive.g.ligne
                salon: rive.g.salon
                plan: rive.g.plan
                commandes: rive.commandes
                pastilles: rive.pastilles
                volume: rive.volume
                commandeVisee: rive.lieu === "commande" ? rive.parcours.commande : -1
                motVise: rive.lieu === "pastille" ? rive.parcours.mot : -1
                motAllume: rive.lieu === "panneau" ? rive.parcours.mot : rive.motAllume
                pleinEcran: rive.pleinEcran
                onSurPleinEcran: rive.surPleinEcran()
                onSurMot: (i) => rive.surMot(i)
            }
        }

        Loader {
            objectName: "panneauDuPupitre"
            active: rive.motDuPanneau !== null
            readonly property real hautDeLaBoite: rive.g.haut + rive.g.hauteurHaut + rive.g.ecartPorte
            readonly property real basDeLaBoite: rive.height - (rive.g.hautDuBas + rive.g.ecartLigne)
            readonly property real largeur: rive.motDuPanneau
                ? ReglesDeLaRive.largeurDuPanneau(rive, rive.width, rive.height, rive.motDuPanneau, rive.largeurDuBas) : 0
            x: rive.width - rive.g.droite - largeur
            width: largeur
            y: basDeLaBoite - (item ? (item as Item).height : 0)
            sourceComponent: PanneauPupitre {
                width: parent ? parent.width : 0
                salon: rive.g.salon
                profil: rive.g.profil
                k: rive.g.salon ? rive.g.tailleTitreBande / 30 : 1
                colonnes: rive.motDuPanneau ? rive.motDuPanneau.colonnes || [] : []
                colonne: rive.parcours.colonne
                ligne: rive.parcours.ligne
                panneauAuClavier: rive.panneauAuClavier
                hauteurMax: Math.max(0, parent ? parent.basDeLaBoite - parent.hautDeLaBoite : 0)
            }
        }

        TexteCerne {
            objectName: "chapitre"
            visible: rive.etat === "chasse" && rive.chapitre !== ""
            x: rive.g.gauche
            width: rive.largeurDuBas
            height: implicitHeight
            y: rive.height - rive.g.basDeLaReplique - height
            alignement: Text.AlignHCenter
            texte: rive.chapitre
            style: ({ taille: 1.15 * rive.g.tailleTemps, poids: 600, hauteurLigne: 1.25, couleur: "#F4F2F8" })
        }
    }

    // ---- Top group
    Item {
        id: groupeHaut
        objectName: "groupeDuHaut"
        width: rive.width
        height: rive.g.encreHaute
        enabled: !(rive.animationDesSuivants > 0)
        visible: rive.retrait < 1
        transform: Translate {
            y: -(rive.avecCourbe ? (1 - rive.courbe) * groupeHaut.height : 0) - rive.retrait * groupeHaut.height
        }

        EncreHaute { hauteur: rive.g.encreHaute }

        Row {
            objectName: "rangeeDuHaut"
            x: rive.g.gaucheHaut
            y: rive.g.haut
            width: rive.width - rive.g.gaucheHaut - rive.g.droiteHaut
            height: rive.g.hauteurHaut
            spacing: 0

            Item {
                width: rive.g.hauteurHaut
                height: rive.g.hauteurHaut
                Loader {
                    objectName: "porte"
                    anchors.centerIn: parent
                    active: rive.pupitreOuvert
                    sourceComponent: porte
                }
            }
            Item { width: rive.g.ecartPorte; height: 1 }
            Column {
                id: identite
                objectName: "identite"
                enabled: false
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, parent.width - rive.g.hauteurHaut - rive.g.ecartPorte
                                   - (pilules.visible ? pilules.width + rive.g.ecartPorte : 0)
                                   - (minuteur.visible ? minuteur.width + rive.g.ecartPorte : 0))
                spacing: rive.g.ecartTitres
                Text {
                    objectName: "titre"
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    font.family: "Outfit"
                    font.pixelSize: Math.max(1, rive.g.tailleTitre)
                    font.weight: 500
                    font.letterSpacing: -0.1
                    lineHeight: 1.15
                    color: "#F4F2F8"
                    text: rive.contenu.titre
                }
                Row {
                    width: parent.width
                    height: Math.ceil(1.25 * rive.g.tailleSurtitre)
                    Text {
                        visible: rive.contenu.direct !== ""
                        textFormat: Text.PlainText
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, rive.g.tailleSurtitre)
                        font.weight: 600
                        font.letterSpacing: 1.2
                        color: "#FF6B6B"
                        text: rive.contenu.direct
                    }
                    Text {
                        width: parent.width - x
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, rive.g.tailleSurtitre)
                        color: "#D9D5E3"
                        text: (rive.contenu.direct !== "" && rive.contenu.surtitre !== "" ? " · " : "") + rive.contenu.surtitre
                    }
                }
            }
            Item {
                visible: pilules.visible
                width: rive.g.ecartPorte
                height: 1
            }
            Row {
                id: pilules
                objectName: "pilulesDeQualite"
                visible: rive.qualites.length > 0
                enabled: false
                anchors.verticalCenter: parent.verticalCenter
                spacing: rive.g.ecartQualites
                Repeater {
                    model: rive.qualites
                    CapsuleOffre {
                        id: qualite
                        required property var modelData
                        hauteur: rive.g.hauteurQualite
                        retrait: rive.g.retraitQualite
                        largeurMin: rive.g.hauteurQualite
                        Text {
                            textFormat: Text.PlainText
                            text: String(qualite.modelData)
                            maximumLineCount: 1
                            font.family: "Outfit"
                            font.pixelSize: Math.max(1, rive.g.tailleQualite)
                            font.weight: 500
                            font.letterSpacing: 0.4
                            lineHeight: 1
                            color: "#D9D5E3"
                        }
                    }
                }
            }
            Item {
                visible: minuteur.visible
                width: rive.g.ecartPorte
                height: 1
            }
            // The sleep timer, once set, stays in sight with the time it leaves.
            CapsuleOffre {
                id: minuteur
                objectName: "minuteurDeLaRive"
                visible: rive.minuteur !== ""
                enabled: false
                anchors.verticalCenter: parent.verticalCenter
                hauteur: rive.g.hauteurQualite
                retrait: rive.g.retraitQualite
                Row {
                    spacing: 0.35 * rive.g.tailleQualite
                    IconeRonde {
                        anchors.verticalCenter: parent.verticalCenter
                        nom: "bedtime"
                        taille: 1.15 * rive.g.tailleQualite
                        couleur: "#D9D5E3"
                    }
                    Text {
                        objectName: "texteDuMinuteur"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: rive.minuteur
                        maximumLineCount: 1
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, rive.g.tailleQualite)
                        font.weight: 500
                        font.letterSpacing: 0.4
                        lineHeight: 1
                        color: "#D9D5E3"
                    }
                }
            }
        }
    }

    // The back door: a round capsule with a left chevron.
    Component {
        id: porte
        CadreSalonDeLaLigne {
            id: cadreDeLaPorte
            objectName: "cadreDeLaPorte"
            salon: rive.g.salon
            actif: rive.g.salon && rive.lieu === "porte"
            cercle: true
            readonly property bool survol: zoneDeLaPorte.containsMouse
            readonly property string nom: L10n.messages.commonBack
            Accessible.role: Accessible.Button
            Accessible.name: nom
            Infobulle {
                visible: cadreDeLaPorte.survol
                text: cadreDeLaPorte.nom
                delay: 500
            }
            CapsuleOffre {
                rond: true
                hauteur: rive.g.hauteurHaut
                bordure: zoneDeLaPorte.containsMouse ? 0.75 : 0
                IconeRonde {
                    nom: "chevron_left"
                    taille: rive.g.iconePorte
                    couleur: zoneDeLaPorte.containsMouse || rive.lieu === "porte" ? "#F4F2F8" : "#D9D5E3"
                }
                MouseArea {
                    id: zoneDeLaPorte
                    objectName: "zoneDeLaPorte"
                    parent: cadreDeLaPorte
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rive.surSortie()
                }
            }
        }
    }
}
