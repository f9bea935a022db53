import QtQuick
import QtQuick.Controls
import Quelso

// The command line under the timeline edge, drawn from its plan: the commands,
// the volume icon and slider, the deck words and the full-screen button, on
// one row, or with the words on a second (and third) row pushed to the right.
// Indexes are -1 for none. Labels and tooltips are outside text: plain text.
//   LigneLecteur { cotes: g.ligne; salon: g.salon; plan: g.plan; commandes: [...]; pastilles: [...]
//                  volume: ({ niveau: 80, muet: false, infobulle: "Volume", surMuet: f, surNiveau: g })
//                  onSurMot: (i) => page.mot(i); onSurPleinEcran: page.basculerPleinEcran() }
Item {
    id: ligne

    // The command line's metrics (`CotesLigne`) and the salon profile.
    property var cotes: ({})
    property bool salon: false
    // { rangs, mots, coupe }.
    property var plan: ({ rangs: 1, mots: 0 })
    // [{ icone, infobulle, pas, taille, action }].
    property var commandes: []
    property var pastilles: []
    // { niveau, muet, infobulle, surMuet, surNiveau }.
    property var volume: ({ niveau: 100, muet: false })
    property int commandeVisee: -1
    property int motVise: -1
    property int motAllume: -1
    property bool pleinEcran: false

    signal surPleinEcran()
    signal surMot(int index)

    readonly property real hauteurDeRang: (cotes.hauteur || 40) + 2 * (cotes.retraitPrise || 0)
    readonly property int rangs: plan && plan.rangs ? plan.rangs : 1
    readonly property int densite: plan && plan.mots !== undefined ? plan.mots : 0
    readonly property int coupe: ReglesDeLaLigne.coupe(rangs, plan && plan.avecCoupe ? plan.coupe : undefined,
                                                       pastilles.length)

    implicitHeight: rangs * hauteurDeRang + (rangs - 1) * (cotes.ecartRangs || 0)

    // ---- Pieces

    // A hit area around its content: at least `largeurMin` + 2 × `retraitPrise`
    // wide and a row high; with a tap it answers taps and tracks the pointer.
    component Prise: Item {
        id: prise
        property var cotes: ({})
        property bool actif: true
        readonly property bool survol: zone.containsMouse
        readonly property bool presse: zone.pressed
        default property alias contenu: centre.data
        readonly property Item enfant: centre.children.length > 0 ? centre.children[0] : null
        signal tape()

        implicitWidth: Math.max((enfant ? enfant.width : 0) + 2 * (cotes.retraitPrise || 0),
                                (cotes.largeurMin || 40) + 2 * (cotes.retraitPrise || 0))
        implicitHeight: (cotes.hauteur || 40) + 2 * (cotes.retraitPrise || 0)
        width: implicitWidth
        height: implicitHeight

        Item {
            id: centre
            anchors.centerIn: parent
            width: prise.enfant ? prise.enfant.width : 0
            height: prise.enfant ? prise.enfant.height : 0
        }
        MouseArea {
            id: zone
            anchors.fill: parent
            enabled: prise.actif
            hoverEnabled: prise.actif
            cursorShape: prise.actif ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: prise.tape()
        }
    }

    // A bare icon button: a command, the volume icon or the full-screen button.
    component IconeNue: Prise {
        id: nue
        property string nom
        property string infobulle
        property var pas
        property real taille: 24
        property bool focalise: false
        property bool salon: false
        readonly property bool saut: pas !== undefined && pas !== null
        readonly property color teinte: survol || focalise ? "#F4F2F8" : "#D9D5E3"

        Accessible.role: Accessible.Button
        Accessible.name: infobulle
        Infobulle {
            visible: nue.survol && nue.infobulle !== ""
            text: nue.infobulle
            delay: 500
        }

        CadreSalonDeLaLigne {
            salon: nue.salon
            actif: nue.focalise
            Item {
                width: nue.cotes.largeurMin || 40
                height: nue.salon ? (nue.cotes.hauteur || 40) : (nue.cotes.hauteurMot || 32)
                IconeRonde {
                    anchors.centerIn: parent
                    visible: !nue.saut
                    nom: nue.nom
                    taille: nue.taille
                    couleur: nue.teinte
                }
                IconeSaut {
                    anchors.centerIn: parent
                    visible: nue.saut
                    pas: nue.saut ? Math.abs(nue.pas) : 0
                    enAvant: nue.saut && nue.pas > 0
                    taille: nue.taille
                    couleur: nue.teinte
                }
            }
        }
    }

    // A deck word: a pill, or its icon and label as the density allows.
    component VueMot: Prise {
        id: vue
        property var mot: ({})
        property int densite: 0
        property bool salon: false
        property bool focalise: false
        property bool allume: false
        readonly property bool inerte: !!mot.inerte
        readonly property bool eclaire: !inerte && (focalise || allume || survol)
        readonly property color teinte: eclaire ? "#F4F2F8" : "#D9D5E3"
        readonly property bool pilule: !!mot.enPilule
        readonly property bool avecIcone: !pilule && ReglesDeLaLigne.iconeMontree(mot, densite)
        readonly property bool avecLibelle: pilule || ReglesDeLaLigne.libelleMontre(mot, densite)
        readonly property string texte: mot.infobulle || mot.libelle || ""

        actif: !inerte
        Accessible.role: inerte ? Accessible.StaticText : Accessible.Button
        Accessible.name: texte
        Infobulle {
            visible: vue.survol && (vue.pilule || !!vue.mot.iconeSeule) && vue.texte !== ""
            text: vue.texte
            delay: 500
        }

        CadreSalonDeLaLigne {
            salon: vue.salon
            actif: vue.salon ? vue.focalise : vue.focalise && !vue.inerte
            Item {
                width: vue.pilule ? capsule.width : boite.width
                height: vue.cotes.hauteurMot || 32

                CapsuleOffre {
                    id: capsule
                    visible: vue.pilule
                    hauteur: vue.cotes.hauteurMot || 32
                    retrait: vue.cotes.retraitPilule || 12
                    largeurMin: vue.cotes.hauteurMot || 32
                    fondParDefaut: vue.focalise && !vue.inerte
                    Text {
                        textFormat: Text.PlainText
                        text: vue.pilule ? (vue.mot.libelle || "") : ""
                        maximumLineCount: 1
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, vue.cotes.taillePilule || 13)
                        font.weight: 500
                        font.letterSpacing: 0.2
                        lineHeight: 1
                        color: vue.teinte
                    }
                }

                Item {
                    id: boite
                    visible: !vue.pilule
                    width: Math.max(vue.cotes.largeurMin || 40, rangee.implicitWidth + 2 * (vue.cotes.retraitMot || 10))
                    height: parent.height
                    Loader {
                        anchors.fill: parent
                        active: !vue.pilule && (vue.focalise || vue.allume)
                        sourceComponent: VerreGivre {
                            rayon: height / 2
                            pose: PoseDuVerre.video
                            Rectangle {
                                width: parent ? parent.width : 0
                                height: parent ? parent.height : 0
                                radius: height / 2
                                color: vue.focalise ? "#1EFFFFFF" : "transparent"
                            }
                        }
                    }
                    Row {
                        id: rangee
                        anchors.centerIn: parent
                        spacing: vue.avecIcone && vue.avecLibelle ? (vue.cotes.ecartIconeMot || 6) : 0
                        IconeRonde {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: vue.avecIcone
                            nom: vue.mot.icone || ""
                            taille: vue.mot.iconeSeule ? (vue.cotes.tailleIconeSeule || 22) : (vue.cotes.iconeMot || 18)
                            couleur: vue.teinte
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: vue.avecLibelle
                            textFormat: Text.PlainText
                            text: vue.mot.libelle || ""
                            maximumLineCount: 1
                            font.family: "Outfit"
                            font.pixelSize: Math.max(1, vue.cotes.tailleMot || 14)
                            font.weight: 500
                            font.letterSpacing: 0.1
                            lineHeight: 1
                            color: vue.teinte
                        }
                    }
                }
            }
        }
    }

    // A previous or next episode word: a capsule with a chevron on its side.
    component VueVoisin: Prise {
        id: voisin
        property var mot: ({})
        property int densite: 0
        property bool salon: false
        property bool focalise: false
        readonly property bool suivant: mot.voisin === "suivant"
        readonly property color teinte: presse ? "#0B0A0F" : survol || focalise ? "#F4F2F8" : "#D9D5E3"
        readonly property string texte: mot.infobulle || mot.libelle || ""

        Accessible.role: Accessible.Button
        Accessible.name: texte
        Infobulle {
            visible: voisin.survol && voisin.texte !== ""
            text: voisin.texte
            delay: 500
        }

        CadreSalonDeLaLigne {
            salon: voisin.salon
            actif: voisin.focalise
            CapsuleOffre {
                hauteur: voisin.cotes.hauteurMot || 32
                retrait: voisin.cotes.retraitPilule || 12
                largeurMin: voisin.cotes.hauteurMot || 32
                bordure: voisin.survol && !voisin.presse ? 0.75 : 0
                avecCouleur: voisin.presse
                couleur: "#F4F2F8"
                fondParDefaut: voisin.focalise
                Row {
                    spacing: 2
                    layoutDirection: voisin.suivant ? Qt.RightToLeft : Qt.LeftToRight
                    IconeRonde {
                        anchors.verticalCenter: parent.verticalCenter
                        nom: voisin.suivant ? "chevron_right" : "chevron_left"
                        taille: voisin.cotes.chevron || 16
                        couleur: voisin.teinte
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: ReglesDeLaLigne.texteDuVoisin(voisin.mot, voisin.densite)
                        maximumLineCount: 1
                        font.family: "Outfit"
                        font.pixelSize: Math.max(1, voisin.cotes.taillePilule || 13)
                        font.weight: 500
                        font.letterSpacing: 0.2
                        lineHeight: 1
                        color: voisin.teinte
                    }
                }
            }
        }
    }

    // A run of words [debut, fin), each after its gap.
    component SuiteDeMots: Row {
        id: suite
        property var mots: []
        property int debut: 0
        property int fin: 0
        property var cotes: ({})
        property bool salon: false
        property int densite: 0
        property int motVise: -1
        property int motAllume: -1
        signal surMot(int index)

        Repeater {
            model: Math.max(0, suite.fin - suite.debut)
            Item {
                id: place
                required property int index
                readonly property int n: suite.debut + index
                // The word list can shrink a moment before the range does.
                readonly property var mot: suite.mots[n] || ({})
                readonly property real ecart: index === 0 ? 0
                    : ReglesDeLaLigne.ecartEntre(suite.mots[n - 1] || ({}), mot, suite.cotes.ecartMots || 0)
                width: ecart + (chargeur.item ? (chargeur.item as Item).width : 0)
                height: chargeur.item ? (chargeur.item as Item).height : 0
                Loader {
                    id: chargeur
                    x: place.ecart
                    sourceComponent: place.mot && place.mot.voisin ? voisinDeLaSuite : motDeLaSuite
                }
                Component {
                    id: motDeLaSuite
                    VueMot {
                        objectName: "mot" + place.n
                        mot: place.mot
                        cotes: suite.cotes
                        salon: suite.salon
                        densite: suite.densite
                        focalise: place.n === suite.motVise
                        allume: place.n === suite.motAllume
                        onTape: suite.surMot(place.n)
                    }
                }
                Component {
                    id: voisinDeLaSuite
                    VueVoisin {
                        objectName: "mot" + place.n
                        mot: place.mot
                        cotes: suite.cotes
                        salon: suite.salon
                        densite: suite.densite
                        focalise: place.n === suite.motVise
                        onTape: suite.surMot(place.n)
                    }
                }
            }
        }
    }

    // ---- Groups

    // Commands, volume icon and slider.
    Row {
        id: commandesEtVolume
        objectName: "commandesEtVolume"
        x: 0
        y: ligne.rangs === 1 ? (ligne.height - ligne.hauteurDeRang) / 2 : 0
        spacing: 0

        Repeater {
            model: ligne.commandes
            Item {
                required property var modelData
                required property int index
                width: (index > 0 ? (ligne.cotes.ecartCommandes || 0) : 0) + commande.width
                height: commande.height
                IconeNue {
                    id: commande
                    objectName: "commande" + parent.index
                    x: parent.index > 0 ? (ligne.cotes.ecartCommandes || 0) : 0
                    cotes: ligne.cotes
                    salon: ligne.salon
                    nom: parent.modelData.icone || ""
                    infobulle: parent.modelData.infobulle || ""
                    pas: parent.modelData.pas
                    taille: parent.modelData.taille
                            || (parent.modelData.pas !== undefined && parent.modelData.pas !== null
                                ? (ligne.cotes.iconeDeSaut || 26) : (ligne.cotes.icone || 24))
                    focalise: parent.index === ligne.commandeVisee
                    onTape: if (typeof parent.modelData.action === "function") parent.modelData.action()
                }
            }
        }
        Item { width: ligne.commandes.length > 0 ? (ligne.cotes.ecartCommandes || 0) : 0; height: 1 }
        IconeNue {
            objectName: "iconeDuVolume"
            cotes: ligne.cotes
            salon: ligne.salon
            nom: !ligne.volume.muet && ligne.volume.niveau > 0 ? "volume_up" : "volume_off"
            infobulle: ligne.volume.infobulle || ""
            taille: ligne.cotes.iconeVolume || 22
            onTape: if (typeof ligne.volume.surMuet === "function") ligne.volume.surMuet()
        }
        CurseurVolume {
            objectName: "curseurVolume"
            cotes: ligne.cotes
            niveau: ligne.volume.niveau !== undefined ? ligne.volume.niveau : 100
            muet: !!ligne.volume.muet
            onSurNiveau: (n) => { if (typeof ligne.volume.surNiveau === "function") ligne.volume.surNiveau(n) }
        }
    }

    // With three rows: the words before the cut, pushed to the right.
    SuiteDeMots {
        objectName: "motsDuMilieu"
        visible: ligne.rangs === 3
        anchors.right: parent.right
        y: ligne.hauteurDeRang + (ligne.cotes.ecartRangs || 0)
        mots: ligne.pastilles
        debut: 0
        fin: ligne.rangs === 3 ? ligne.coupe : 0
        cotes: ligne.cotes
        salon: ligne.salon
        densite: ligne.densite
        motVise: ligne.motVise
        motAllume: ligne.motAllume
        onSurMot: (i) => ligne.surMot(i)
    }

    // The words from the cut on, then the full-screen button.
    Row {
        id: finDeLigne
        objectName: "finDeLigne"
        anchors.right: parent.right
        y: ligne.rangs === 1 ? (ligne.height - ligne.hauteurDeRang) / 2
                             : (ligne.rangs - 1) * (ligne.hauteurDeRang + (ligne.cotes.ecartRangs || 0))
        spacing: 0

        SuiteDeMots {
            mots: ligne.pastilles
            debut: ligne.coupe
            fin: ligne.pastilles.length
            cotes: ligne.cotes
            salon: ligne.salon
            densite: ligne.densite
            motVise: ligne.motVise
            motAllume: ligne.motAllume
            onSurMot: (i) => ligne.surMot(i)
        }
        Item {
            width: ligne.coupe < ligne.pastilles.length ? (ligne.cotes.ecartMots || 0) : 0
            height: 1
        }
        IconeNue {
            objectName: "pleinEcran"
            cotes: ligne.cotes
            salon: ligne.salon
            nom: ligne.pleinEcran ? "fullscreen_exit" : "fullscreen"
            infobulle: ReglesDeLaLigne.infobulleDuPleinEcran(ligne.pleinEcran, L10n.francais)
            taille: (ligne.cotes.tailleIconeSeule || 22) + 4
            onTape: ligne.surPleinEcran()
        }
    }
}
