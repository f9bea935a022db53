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

                        Loader {
                            width: parent.width
                            sourceComponent: porte.colonne ? enColonne : enGrille
                        }
                        Loader {
                            width: parent.width
                            active: porte.piedDefile
                            visible: active
                            sourceComponent: pied
                        }
                    }
                }

                Loader {
                    id: piedFixe
                    width: parent.width
                    height: active ? implicitHeight : 0
                    active: !porte.piedDefile
                    visible: active
                    sourceComponent: pied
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

    Component {
        id: enColonne
        Column {
            width: parent ? parent.width : 0
            Repeater {
                model: porte.profils
                Apparition {
                    delai: index * 70
                    width: parent.width
                    height: tuileColonne.implicitHeight + 6
                    PorteProfil {
                        id: tuileColonne
                        objectName: "porte/entree-" + index
                        enLigne: true
                        largeurEnLigne: parent.width
                        width: parent.width
                        k: porte.k
                        avatar: modelData.avatar
                        libelle: modelData.nom
                        mention: modelData.mention
                        autofocus: index === 0
                        onAgir: etat.entrer(modelData.id)
                        onTenue: etat.derniereTenue = index
                    }
                }
            }
            PorteProfil {
                objectName: "porte/entree-" + porte.profils.length
                ajout: true
                enLigne: true
                largeurEnLigne: parent.width
                width: parent.width
                k: porte.k
                libelle: L10n.messages.gateAdd
                autofocus: porte.profils.length === 0
                onAgir: etat.ajouter()
                onTenue: etat.derniereTenue = porte.profils.length
            }
        }
    }

    Component {
        id: enGrille
        Item {
            width: parent ? parent.width : 0
            implicitHeight: grille.implicitHeight
            Flow {
                id: grille
                // Centred: as wide as the tiles of a full row.
                readonly property real pas: 132 * porte.k + 6 + 18 * porte.k
                readonly property int parRangee: Math.max(1, Math.floor((parent.width + 18 * porte.k) / pas))
                width: Math.min(parRangee, porte.profils.length + 1) * pas - 18 * porte.k
                x: porte.large ? 0 : (parent.width - width) / 2
                spacing: 18 * porte.k
                // 26k between rows (Flow has one spacing): the tiles carry the difference.
                Repeater {
                    model: porte.profils
                    Apparition {
                        delai: index * 80
                        width: tuileGrille.implicitWidth
                        height: tuileGrille.implicitHeight + 8 * porte.k
                        PorteProfil {
                            id: tuileGrille
                            objectName: "porte/entree-" + index
                            k: porte.k
                            avatar: modelData.avatar
                            libelle: modelData.nom
                            mention: modelData.mention
                            autofocus: index === 0
                            onAgir: etat.entrer(modelData.id)
                            onTenue: etat.derniereTenue = index
                        }
                    }
                }
                Item {
                    width: tuileAjout.implicitWidth
                    height: tuileAjout.implicitHeight + 8 * porte.k
                    PorteProfil {
                        id: tuileAjout
                        objectName: "porte/entree-" + porte.profils.length
                        ajout: true
                        k: porte.k
                        libelle: L10n.messages.gateAdd
                        autofocus: porte.profils.length === 0
                        onAgir: etat.ajouter()
                        onTenue: etat.derniereTenue = porte.profils.length
                    }
                }
            }
        }
    }

    Component {
        id: pied
        Column {
            width: parent ? parent.width : 0
            Item { width: 1; height: 44 * porte.k * porte.air }
            TorvFocusable {
                objectName: "porte/gerer"
                anchors.horizontalCenter: porte.large ? undefined : parent.horizontalCenter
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
                anchors.horizontalCenter: porte.large ? undefined : parent.horizontalCenter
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
