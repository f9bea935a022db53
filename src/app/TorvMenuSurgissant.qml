import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quelso

// A pop-up menu placed by TorvCouches: its top at `py`, its left edge at
// `px` (its right edge when `aDroite`). Arrows move between the entries,
// Enter or Space chooses, Escape or a press outside closes it.
//   entrees: [{ texte: "Lire", valeur: "lire", hauteur: 48, icone: "play_arrow" }]
// Optional per entry: couleurTexte, tailleTexte, graisse, espacement (letter
// spacing), couleurIcone, tailleIcone, ecart (icon to text), avatar ({ nom,
// avatar }: a profile's avatar instead of the icon), coche (a check mark at the
// right end), separateur (a divider line of the entry's height, never chosen).
Popup {
    id: menu

    property var entrees: []
    property real px: 0
    property real py: 0
    property bool aDroite: false
    property color couleur: TorvPalette.surface
    property real rayon: 20
    property bool salon: false
    property real facteur: 1
    property bool premiereEntree: false
    property var valeur: undefined

    function fermer(v) {
        valeur = v
        close()
    }

    readonly property real largeurFenetre: T.Overlay.overlay ? T.Overlay.overlay.width : 0
    readonly property real hauteurFenetre: T.Overlay.overlay ? T.Overlay.overlay.height : 0

    modal: true
    dim: false
    focus: true
    padding: 0
    margins: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The widest entry's own width: the column's would follow the entries, which follow the menu.
    readonly property real largeurDesEntrees: {
        let l = 0
        for (let i = 0; i < repeteur.count; ++i)
            if (repeteur.itemAt(i))
                l = Math.max(l, repeteur.itemAt(i).implicitWidth)
        return l
    }
    width: Math.max(112, Math.min(280, largeurDesEntrees))
    height: colonne.implicitHeight + 16
    x: Math.max(0, Math.min(largeurFenetre - width, aDroite ? px - width : px))
    y: Math.max(0, Math.min(hauteurFenetre - height, py))

    background: Rectangle {
        color: menu.couleur
        radius: menu.rayon
        border.width: 1
        border.color: TorvPalette.filet
    }

    contentItem: TorvSalon {
        salon: menu.salon
        facteur: menu.facteur

        FocusScope {
            id: portee
            objectName: "porteeDuMenu"
            anchors.fill: parent
            focus: true

            function deplacer(pas) {
                const n = repeteur.count
                if (n === 0)
                    return
                let i = -1
                for (let j = 0; j < n; ++j)
                    if (repeteur.itemAt(j).activeFocus)
                        i = j
                let k = i < 0 ? (pas > 0 ? 0 : n - 1) : i + pas
                while (k >= 0 && k < n && !repeteur.itemAt(k).enabled)
                    k += pas
                if (k >= 0 && k < n)
                    repeteur.itemAt(k).forceActiveFocus()
            }
            Keys.onUpPressed: portee.deplacer(-1)
            Keys.onDownPressed: portee.deplacer(1)

            Column {
                id: colonne
                y: 8
                width: parent.width

                Repeater {
                    id: repeteur
                    model: menu.entrees

                    TorvFocusable {
                        objectName: "entree" + index
                        width: colonne.width
                        implicitWidth: ligne.implicitWidth + 2 * 16 + 6 + (modelData.coche === true ? 28 : 0)
                        height: modelData.hauteur !== undefined ? modelData.hauteur : 48
                        enabled: modelData.actif !== false
                        zoom: false
                        rayon: 8
                        onActive: menu.fermer(modelData.valeur)

                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: zone.containsMouse ? "#14F4F2F8" : "transparent"

                            Rectangle {
                                visible: modelData.separateur === true
                                x: 16
                                width: parent.width - 32
                                height: 1
                                anchors.verticalCenter: parent.verticalCenter
                                color: TorvPalette.filet
                            }

                            Row {
                                id: ligne
                                visible: modelData.separateur !== true
                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: modelData.ecart !== undefined ? modelData.ecart : 12

                                IconeRonde {
                                    visible: modelData.icone !== undefined && modelData.icone !== ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    nom: modelData.icone !== undefined ? modelData.icone : ""
                                    taille: (modelData.tailleIcone !== undefined ? modelData.tailleIcone : 20) * menu.facteur
                                    couleur: modelData.couleurIcone !== undefined ? modelData.couleurIcone : TorvPalette.texteDoux
                                }
                                QuelsoAvatar {
                                    visible: modelData.avatar !== undefined
                                    anchors.verticalCenter: parent.verticalCenter
                                    nom: modelData.avatar !== undefined ? modelData.avatar.nom : ""
                                    avatar: modelData.avatar !== undefined ? modelData.avatar.avatar : ""
                                    profil: modelData.avatar !== undefined
                                    taille: 28
                                    rempli: true
                                    degrade: true
                                    borde: true
                                }
                                Text {
                                    id: texteDeLEntree
                                    anchors.verticalCenter: parent.verticalCenter
                                    // Titles of works and channels: never read as markup.
                                    textFormat: Text.PlainText
                                    text: modelData.texte !== undefined ? modelData.texte : ""
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    color: modelData.couleurTexte !== undefined ? modelData.couleurTexte
                                           : enabled ? TorvPalette.texte : TorvPalette.texteTertiaire
                                    font.family: "Outfit"
                                    font.pixelSize: (modelData.tailleTexte !== undefined ? modelData.tailleTexte
                                                                                         : TorvStyles.menuTexte) * menu.facteur
                                    font.weight: modelData.graisse !== undefined ? modelData.graisse : Font.Normal
                                    font.letterSpacing: modelData.espacement !== undefined ? modelData.espacement : 0
                                }
                            }
                            IconeRonde {
                                objectName: "coche"
                                visible: modelData.coche === true
                                anchors.right: parent.right
                                anchors.rightMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                nom: "check"
                                taille: 18
                                couleur: "#F4F2F8"
                            }

                            MouseArea {
                                id: zone
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: menu.fermer(modelData.valeur)
                            }
                        }
                    }
                }
            }
        }
    }

    onOpened: if (premiereEntree) TorvCouches.marquerLaPremiereEntree(portee)
    onClosed: TorvCouches.terminer(menu, valeur)
}
