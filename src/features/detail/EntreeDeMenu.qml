import QtQuick
import QtQuick.Controls.Basic
import Quelso

// One row of a pop-up menu: a 26-wide slot (check mark when ticked, else the
// icon, else empty so labels stay aligned) and the label. Keyboard focus
// lights the row only in remote mode; the pointer always does. The row fills
// the height it is given (the menu passes each entry's declared height).
//   EntreeDeMenu { valeur: "s2"; libelle: "Saison 2"; coche: true; onChoisi: (v) => … }
FocusScope {
    id: entree

    property var valeur
    property string libelle
    property string icone
    property string infobulle
    property bool focusInitial: false
    property bool coche: false
    property bool allume: false
    // A profile's avatar ({ nom, avatar }) in the slot; the check mark then sits at the right end.
    property var avatar: undefined
    // A divider line instead of the row.
    property bool separateur: false
    // Unset: the row's own text style.
    property var couleurTexte: undefined
    property var tailleTexte: undefined
    property var graisse: undefined
    property real espacement: 0
    property var couleurIcone: undefined
    property real tailleIcone: 17
    // Between the slot and the label.
    property real ecart: 0
    readonly property bool avecAvatar: avatar !== undefined && avatar !== null
    // Its top in the menu's column once laid out (-1: not checked). The
    // column lays its rows out at the next frame; a click already waiting
    // meets them piled at the top, and each row takes it only where it
    // will be drawn, so that it reaches the row drawn there.
    property real place: -1
    // What the menu placement counts for this row.
    readonly property real hauteurDeclaree: 46

    signal choisi(var valeur)

    // Lays the row's content out now rather than at the next frame: its
    // width makes the menu's.
    function placer() { contenu.forceLayout() }

    // The initial focus: the row is its scope's focus, so the menu's focus lands on it.
    focus: focusInitial

    implicitWidth: focusable.implicitWidth + 12
    implicitHeight: 38 + 2 + 6

    TorvFocusable {
        id: focusable
        objectName: "focusable"
        x: 6
        y: 1
        width: parent.width - 12
        height: parent.height - 2
        focus: true
        zoom: true
        rayon: 12
        autofocus: entree.focusInitial
        onActive: entree.choisi(entree.valeur)
        onFocusChange: (focalise) => entree.allume = focalise && ModeTelecommande.actif

        Rectangle {
            id: rangee
            objectName: "rangee"
            anchors.fill: parent
            implicitWidth: contenu.largeurNaturelle + 24
            implicitHeight: 38
            radius: 9
            color: entree.allume ? "#14FFFFFF" : "transparent"
            Behavior on color { ColorAnimation { duration: 140 } }

            Rectangle {
                visible: entree.separateur
                x: 12
                width: parent.width - 24
                height: 1
                anchors.verticalCenter: parent.verticalCenter
                color: TorvPalette.filet
            }

            Row {
                id: contenu
                visible: !entree.separateur
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: entree.ecart
                // Room for the check mark at the right end.
                readonly property real reserveADroite: entree.avecAvatar && entree.coche ? 28 : 0
                // The content's width with the whole label: what the menu's width
                // follows. The label itself never goes past the row's end.
                readonly property real largeurNaturelle: (emplacement.visible ? emplacement.width + spacing : 0)
                                                         + libelle.implicitWidth
                                                         + (reserveADroite > 0 ? spacing + reserveADroite : 0)

                Item {
                    id: emplacement
                    objectName: "emplacement"
                    visible: entree.avecAvatar || entree.coche || entree.icone !== "" || entree.ecart === 0
                    width: entree.avecAvatar ? 28 : entree.ecart > 0 ? entree.tailleIcone : 26
                    height: entree.avecAvatar ? 28 : entree.tailleIcone
                    anchors.verticalCenter: parent.verticalCenter
                    IconeRonde {
                        objectName: "marque"
                        visible: !entree.avecAvatar && (entree.coche || entree.icone !== "")
                        nom: entree.coche ? "check" : entree.icone
                        taille: entree.tailleIcone
                        couleur: entree.coche ? "#F4F2F8"
                                 : entree.couleurIcone !== undefined ? entree.couleurIcone : "#A9A3B8"
                    }
                    QuelsoAvatar {
                        visible: entree.avecAvatar
                        profil: entree.avecAvatar
                        nom: entree.avecAvatar ? entree.avatar.nom : ""
                        avatar: entree.avecAvatar ? entree.avatar.avatar : ""
                        taille: 28
                        rempli: true
                        degrade: true
                        borde: true
                    }
                }
                Text {
                    id: libelle
                    objectName: "libelle"
                    width: Math.min(implicitWidth,
                                    Math.max(0, rangee.width - 24 - (contenu.largeurNaturelle - implicitWidth)))
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: entree.libelle
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: entree.couleurTexte !== undefined ? entree.couleurTexte
                           : entree.enabled ? "#F4F2F8" : TorvPalette.texteTertiaire
                    font.family: "Outfit"
                    font.pixelSize: entree.tailleTexte !== undefined ? entree.tailleTexte : 14 // 13.5, to the whole pixel
                    font.weight: entree.graisse !== undefined ? entree.graisse
                                 : entree.coche && !entree.avecAvatar ? Font.DemiBold : Font.Medium
                    font.letterSpacing: entree.espacement
                }
                Item {
                    visible: contenu.reserveADroite > 0
                    width: contenu.reserveADroite
                    height: 1
                }
            }
            IconeRonde {
                objectName: "coche"
                visible: entree.avecAvatar && entree.coche
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                nom: "check"
                taille: 18
                couleur: "#F4F2F8"
            }

            MouseArea {
                id: zone
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onEntered: entree.allume = true
                onExited: entree.allume = false
                onPressed: (souris) => {
                    if (entree.place < 0 || !entree.parent)
                        return
                    const y = zone.mapToItem(entree.parent, souris.x, souris.y).y
                    souris.accepted = y >= entree.place && y < entree.place + entree.height
                }
                onClicked: entree.choisi(entree.valeur)
            }
            Infobulle {
                visible: entree.infobulle !== "" && zone.containsMouse
                text: entree.infobulle
            }
        }
    }
}
