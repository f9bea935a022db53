import QtQuick
import QtQuick.Controls.Basic
import Quelso

// The profile gate: who is watching. The showcase of new films fills the
// window; over it, a panel (frosted glass against the left edge when the
// window is wide) holds the brand, the title, a tile per profile plus "Add",
// and the "Gérer les profils" and "Code parental" buttons. The gaps shrink
// with the air factor before the footer joins the scrolling list.
FocusScope {
    id: porte
    focus: true
    objectName: "porte"

    property string ecran
    property var etatDeRoute
    property var arguments: ({})

    readonly property alias etat: etat
    readonly property real k: TorvSalon.facteur
    readonly property var profils: etat.profils
    readonly property var mise: { profils; return etat.disposer(width, height, k) }
    readonly property real air: mise.air
    readonly property bool large: mise.large
    readonly property bool colonne: mise.colonne
    readonly property bool piedDefile: mise.piedDefile

    // The "Code parental" menu's list, shown by the state.
    property Component choixDuProfil: Component {
        ChoixDuProfilAuCode { profils: etat.profils }
    }

    EtatDeLaPorte {
        id: etat
        page: porte
    }

    Keys.onPressed: (e) => {
        if (e.key === Qt.Key_Up || e.key === Qt.Key_Down || e.key === Qt.Key_Left || e.key === Qt.Key_Right)
            e.accepted = etat.fleche(e.key)
    }
    Component.onCompleted: etat.ouvrir()

    Vitrine {
        objectName: "vitrine"
        anchors.fill: parent
        enfantsSeulement: etat.enfants
        margeDroite: porte.mise.margeH
        margeBas: porte.mise.margeV
        anime: !etat.entrant
        large: porte.large
    }

    // Not wide: a darkening from the left edge under the centred panel.
    Rectangle {
        visible: !porte.large
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#F70B0A0F" }
            GradientStop { position: 0.75; color: "#CC0B0A0F" }
            GradientStop { position: 1; color: "#000B0A0F" }
        }
    }

    FocusScope {
        id: contenu
        objectName: "contenuDeLaPorte"
        focus: true
        x: porte.mise.margeH
        y: porte.mise.margeV
        width: porte.width - 2 * porte.mise.margeH
        height: porte.mise.hauteurDisponible
        Parcours.descendantsPrenables: !etat.entrant
        enabled: !etat.entrant

        Item {
            id: panneau
            objectName: "panneau"
            readonly property real retrait: porte.large ? 56 * porte.k * porte.air : 0
            x: porte.large ? retrait : (contenu.width - width) / 2
            y: retrait
            width: porte.large ? porte.mise.largeurPanneau - retrait : contenu.width
            height: contenu.height - 2 * retrait

            VerreGivre {
                objectName: "verreDeLaPorte"
                visible: porte.large
                anchors.fill: parent
                rayon: 20
                pose: PoseDuVerre.panneauFixe
            }

            Column {
                id: colonneDuPanneau
                readonly property real marge: 40 * porte.k * porte.air
                x: marge
                width: panneau.width - 2 * marge
                y: Math.max(marge, (panneau.height - height) / 2)

                Item {
                    id: marque
                    width: parent.width
                    height: marqueMot.implicitHeight
                    MarqueQuelso {
                        id: marqueMot
                        objectName: "marqueDeLaPorte"
                        x: porte.large ? 0 : (parent.width - width) / 2
                        width: implicitWidth
                        height: implicitHeight
                        mot: "QUELSO"
                        vertical: false
                        coteDuSigle: 34 * porte.k
                        tailleDuMot: 22 * porte.k
                    }
                }
                Item { width: 1; height: 22 * porte.k * porte.air }
                Text {
                    id: titre
                    objectName: "titreDeLaPorte"
                    width: parent.width
                    horizontalAlignment: porte.large ? Text.AlignLeft : Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: L10n.messages.gateTitle
                    font.family: "Outfit"
                    font.pixelSize: 34 * porte.k
                    font.weight: Font.Normal
                    color: "#F4F2F8"
                }
                Item { width: 1; height: 48 * porte.k * porte.air }

                Flickable {
                    id: liste
                    objectName: "listeDesTuiles"
                    width: parent.width
                    // At most what the panel has left once the rest is placed.
                    readonly property real reste: panneau.height - 2 * colonneDuPanneau.marge
                                                  - marque.height - titre.height - (22 + 48) * porte.k * porte.air
                                                  - piedFixe.height
                    height: Math.max(0, Math.min(contentHeight, reste))
                    contentHeight: interieur.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: liste.contentHeight > liste.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    Column {
                        id: interieur
                        width: liste.width

                        Item {
                            id: tuiles
                            objectName: "tuiles"
                            readonly property real k: porte.k
                            readonly property int nombre: porte.profils.length + 1
                            readonly property real hauteurRangee: (porte.colonne ? 102 : 139) * k + 6
                            readonly property real pas: 132 * k + 6 + 18 * k
                            readonly property int parRangee: porte.colonne ? 1 : Math.max(1, Math.floor((width + 18 * k) / pas))
                            readonly property int rangees: Math.ceil(nombre / parRangee)
                            // The grid is centred: a full row's width, or fewer tiles.
                            readonly property real largeurRangee: Math.min(parRangee, nombre) * pas - 18 * k
                            readonly property real decalage: porte.colonne ? 0 : (width - largeurRangee) / 2
                            width: parent.width
                            height: porte.colonne ? nombre * hauteurRangee
                                                  : rangees * hauteurRangee + (26 * rangees - 26) * k

                            Repeater {
                                model: tuiles.nombre
                                Apparition {
                                    id: place
                                    required property int index
                                    readonly property bool ajout: index === porte.profils.length
                                    readonly property var profil: ajout ? null : porte.profils[index]
                                    delai: ajout ? 0 : index * (porte.colonne ? 70 : 80)
                                    montre: ajout
                                    x: tuiles.decalage + (index % tuiles.parRangee) * tuiles.pas
                                    y: Math.floor(index / tuiles.parRangee) * (tuiles.hauteurRangee + (porte.colonne ? 0 : 26 * tuiles.k))
                                    width: porte.colonne ? tuiles.width : tuile.implicitWidth
                                    height: tuile.implicitHeight

                                    PorteProfil {
                                        id: tuile
                                        objectName: "porte/entree-" + place.index
                                        ajout: place.ajout
                                        enLigne: porte.colonne
                                        largeurEnLigne: tuiles.width
                                        width: porte.colonne ? tuiles.width : implicitWidth
                                        k: tuiles.k
                                        avatar: place.profil ? place.profil.avatar : ""
                                        libelle: place.profil ? place.profil.nom : L10n.messages.gateAdd
                                        mention: place.profil ? place.profil.mention : ""
                                        autofocus: place.index === 0
                                        onAgir: place.ajout ? etat.ajouter() : etat.entrer(place.profil.id)
                                        onTenue: etat.derniereTenue = place.index
                                    }
                                }
                            }
                        }
                        Item {
                            id: piedDansLaListe
                            width: parent.width
                            height: porte.piedDefile ? pied.implicitHeight : 0
                        }
                    }
                }

                Item {
                    id: piedFixe
                    width: parent.width
                    height: porte.piedDefile ? 0 : pied.implicitHeight
                }
            }

            // The footer: below the list, or at the end of the scrolling list when it scrolls.
            Column {
                id: pied
                parent: porte.piedDefile ? piedDansLaListe : piedFixe
                width: parent ? parent.width : 0
                Item { width: 1; height: 44 * porte.k * porte.air }
                TorvFocusable {
                    objectName: "porte/gerer"
                    x: porte.large ? 0 : (pied.width - width) / 2
                    rayon: height / 2
                    onActive: etat.gerer()
                    Rectangle {
                        implicitWidth: gererTexte.implicitWidth + 2 * 22
                        implicitHeight: Math.max(44, gererTexte.implicitHeight + 16)
                        radius: height / 2
                        color: gererZone.containsMouse ? "#14F4F2F8" : "transparent"
                        border.width: 1
                        border.color: "#4DF4F2F8"
                        Text {
                            id: gererTexte
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: L10n.messages.gateManageProfiles
                            font.family: "Outfit"
                            font.pixelSize: 15 * porte.k
                            font.weight: Font.Medium
                            color: "#F4F2F8"
                        }
                        MouseArea {
                            id: gererZone
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: etat.gerer()
                        }
                    }
                }
                Item { width: 1; height: 18 * porte.k * porte.air }
                TorvFocusable {
                    objectName: "porte/code-parental"
                    x: porte.large ? 0 : (pied.width - width) / 2
                    rayon: height / 2
                    onActive: etat.codeParental()
                    Rectangle {
                        implicitWidth: codeTexte.implicitWidth + 2 * 16
                        implicitHeight: 40
                        radius: height / 2
                        color: codeZone.containsMouse ? "#14F4F2F8" : "transparent"
                        Text {
                            id: codeTexte
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: L10n.messages.parentalCodeTitle
                            font.family: "Outfit"
                            font.pixelSize: 15 * porte.k
                            font.weight: Font.Medium
                            color: "#D9D5E3"
                        }
                        MouseArea {
                            id: codeZone
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: etat.codeParental()
                        }
                    }
                }
            }
        }
    }

    TorvCaptionBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    VoileEntree {
        visible: etat.voileMontre
        anchors.fill: parent
        progresDuVoile: etat.progresVoile
    }
}
