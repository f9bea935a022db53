import QtQuick
import Quelso

// The television rail: a clock, a frosted capsule of rows (search, the five
// destinations, the news bell, settings, the profile) and an accent dash. It
// stays folded under the pointer and unfolds while the remote moves through
// it; Back folds it and hands the focus back to the page.
Item {
    id: rail

    // The menu state (unfold request, fold) and the rail's focus scope.
    property EtatDuMenu etatDuMenu: null
    property Item porteeDuRail: null
    property real hauteurDisponible: 0

    readonly property real k: TorvSalon.facteur
    readonly property string emplacement: TorvRouteur.chemin
    readonly property bool _voulu: etatDuMenu !== null && porteeDuRail !== null && etatDuMenu.deploiement
                                   && porteeDuRail.activeFocus && ModeTelecommande.actif
    property bool _avaitLeFocus: porteeDuRail !== null && porteeDuRail.activeFocus
    readonly property bool deplie: _voulu
    readonly property real largeurRepliee: TorvRailQml.largeurRepliee(rail)
    readonly property real largeurDepliee: TorvRailQml.largeurDepliee(rail, profil.libelleRail, L10n.langue)
    readonly property real largeurCapsule: deplie ? largeurDepliee : largeurRepliee
    readonly property real hauteurColonne: Math.max(hauteurDisponible, TorvRailQml.hauteurNecessaire(rail, horloge.hauteur))
    readonly property real echelle: hauteurDisponible > 0 && hauteurColonne > hauteurDisponible
                                    ? hauteurDisponible / hauteurColonne : 1

    // Leaving the rail folds it.
    function _suivre() {
        const a = porteeDuRail !== null && porteeDuRail.activeFocus
        if (_avaitLeFocus && !a && etatDuMenu)
            etatDuMenu.deploiement = false
        _avaitLeFocus = a
    }
    Connections {
        target: rail.porteeDuRail
        function onActiveFocusChanged() { rail._suivre() }
    }

    function _touche(event) {
        switch (event.key) {
        case Qt.Key_Up:
        case Qt.Key_Down:
        case Qt.Key_Left:
            if (etatDuMenu)
                etatDuMenu.deploiement = true
            event.accepted = false
            return
        case Qt.Key_Back:
        case Qt.Key_Escape:
            event.accepted = etatDuMenu !== null && etatDuMenu.replierLeRail()
            return
        default:
            event.accepted = false
        }
    }

    objectName: "torv-rail-colonne"
    width: colonne.width * echelle
    height: hauteurColonne * echelle
    activeFocusOnTab: false
    Keys.onPressed: event => rail._touche(event)

    EtatDuBoutonDeProfil {
        id: profil
    }

    Item {
        id: boite
        width: colonne.width
        height: rail.hauteurColonne
        transformOrigin: Item.TopLeft
        scale: rail.echelle
        // The whole rail repaints on a layer of its own.
        layer.enabled: true
        layer.smooth: true

    Column {
        id: colonne
        objectName: "colonneDuRail"
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14 * rail.k

        Item {
            id: horloge
            objectName: "torv-rail-horloge"
            readonly property real hauteur: texteHorloge.implicitHeight
            width: rail.largeurRepliee
            height: hauteur

            HorlogeDuRail {
                id: minute
            }
            TexteTabulaire {
                id: texteHorloge
                objectName: "texteDeLHorloge"
                anchors.centerIn: parent
                texte: minute.texte
                taille: TorvSalon.texte.bodySmall.police.pixelSize
                couleur: "#A9A3B8"
                Accessible.ignored: true
            }
        }

        Item {
            id: capsule
            objectName: "torv-rail"
            width: rail.largeurCapsule
            height: lignes.implicitHeight + 2 * 7 * rail.k

            Rectangle {
                anchors.fill: parent
                radius: rail.largeurRepliee / 2
                color: rail.deplie ? "#0B0A0F" : "transparent"
            }
            VerreGivre {
                anchors.fill: parent
                rayon: rail.largeurRepliee / 2
                pose: PoseDuVerre.chrome
                opacite: 1
                clip: true

                Column {
                    id: lignes
                    x: 8 * rail.k
                    y: 7 * rail.k
                    width: capsule.width - 2 * 8 * rail.k

                    LigneRail {
                        objectName: TorvRailQml.cleLigne("/search")
                        x: rail.deplie ? 0 : (lignes.width - width) / 2
                        width: rail.deplie ? parent.width : implicitWidth
                        svg: QuelsoIcons.iconeRecherche
                        label: L10n.messages.commonSearch
                        deplie: rail.deplie
                        allumee: rail.emplacement.startsWith("/search")
                        activation: function() { TorvNav.allerALaRecherche(rail) }
                    }
                    Repeater {
                        model: TorvNav.destinations(L10n.langue)
                        LigneRail {
                            required property destinationDuMenu modelData
                            objectName: TorvRailQml.cleLigne(modelData.route)
                            x: rail.deplie ? 0 : (lignes.width - width) / 2
                            width: rail.deplie ? parent.width : implicitWidth
                            route: modelData.route
                            svg: modelData.icone
                            label: modelData.label
                            deplie: rail.deplie
                            allumee: TorvNav.allume(modelData.route, rail.emplacement)
                            autofocus: modelData.route === "/"
                            activation: function() { TorvNav.allerEtRendreLaMain(rail, modelData.route) }
                        }
                    }
                    Cloche {
                        objectName: TorvRailQml.cleLigne("cloche")
                        formeRail: true
                        deplie: rail.deplie
                        x: rail.deplie ? 0 : (lignes.width - width) / 2
                        width: rail.deplie ? parent.width : implicitWidth
                    }
                    LigneRail {
                        objectName: TorvRailQml.cleLigne("/settings")
                        x: rail.deplie ? 0 : (lignes.width - width) / 2
                        width: rail.deplie ? parent.width : implicitWidth
                        svg: QuelsoIcons.iconeReglages
                        label: L10n.messages.commonSettings
                        deplie: rail.deplie
                        allumee: rail.emplacement.startsWith("/settings")
                        // Through the router, so that a kids profile's parental proof applies.
                        activation: function() { TorvNav.allerEtRendreLaMain(rail, "/settings") }
                    }
                    BoutonDeProfil {
                        objectName: TorvRailQml.cleLigne("profil")
                        formeRail: true
                        deplie: rail.deplie
                        x: rail.deplie ? 0 : (lignes.width - width) / 2
                        width: rail.deplie ? parent.width : implicitWidth
                    }
                }
            }
        }

        Item {
            objectName: "torv-rail-tiret"
            width: rail.largeurRepliee
            height: 2 * rail.k
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 14 * rail.k
                height: 2 * rail.k
                radius: 2 * rail.k
                color: "#9B7BFF"
            }
        }
    }
    }
}
