import QtQuick
import Quelso

// What the program measured on this device: a one-word verdict, seven facts
// and the last run of the log, names, hosts, titles and credentials masked so
// that the screen can be photographed. Opened above the shell; `fermer` pops it.
FocusScope {
    id: page
    objectName: "DiagnosticPage"
    signal fermer()

    readonly property bool fr: L10n.francais
    readonly property real k: TorvSalon.facteur > 0 ? TorvSalon.facteur : 1
    readonly property bool tele: Televiseur.actif
    readonly property real margeX: 28 * k + (tele ? width * 0.05 : 0)
    readonly property real margeY: tele ? height * 0.05 : 0

    EtatDuDiagnostic {
        id: etat
        objectName: "etatDuDiagnostic"
    }
    Component.onCompleted: etat.relire()

    Keys.onEscapePressed: page.fermer()
    Keys.onBackPressed: page.fermer()

    Rectangle { anchors.fill: parent; color: "#0B0A0F" }
    // The page covers the shell: nothing under it hears the pointer (its bar
    // would light up and show its tooltips through the page).
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (roue) => roue.accepted = true
    }

    component Bouton: TorvFocusable {
        id: bouton
        property string libelle
        property bool compact: false
        signal clic()
        rayon: 18 * page.k
        onActive: clic()
        Rectangle {
            implicitWidth: texte.implicitWidth + (bouton.compact ? 24 : 36) * page.k
            implicitHeight: (bouton.compact ? 36 : 44) * page.k
            radius: height / 2
            color: bouton.focalise ? "#26232F" : "transparent"
            border.width: 1
            border.color: "#3A3645"
            Text {
                id: texte
                anchors.centerIn: parent
                text: bouton.libelle
                color: "#F4F2F8"
                font.family: "Outfit"
                font.pixelSize: (bouton.compact ? 13 : 14) * page.k
                font.weight: Font.Medium
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bouton.clic()
            }
        }
    }

    component Fait: Column {
        property string libelle
        property string valeur
        property string detail
        property bool alerte: false
        width: parent ? parent.width : 0
        spacing: 4 * page.k
        Text {
            text: parent.libelle.toUpperCase()
            color: "#8C8699"
            font.pixelSize: 11 * page.k
            font.letterSpacing: 1.2 * page.k
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            width: parent.width
            elide: Text.ElideRight
        }
        Text {
            text: parent.valeur
            color: parent.alerte ? "#FF5C5C" : "#F4F2F8"
            font.family: "Outfit"
            font.pixelSize: 20 * page.k
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
        }
        Text {
            visible: parent.detail !== ""
            text: parent.detail
            color: "#8C8699"
            font.pixelSize: 12 * page.k
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
        }
    }

    Flickable {
        id: defilement
        objectName: "defilementDuDiagnostic"
        anchors.fill: parent
        anchors.leftMargin: page.margeX
        anchors.rightMargin: page.margeX
        // Clear of the window's caption buttons, which the header's right end would meet.
        anchors.topMargin: (page.TorvCoinFenetre.hauteur, page.TorvCoinFenetre.hautDessous(8 * page.k + page.margeY))
        anchors.bottomMargin: page.margeY
        contentHeight: colonne.height + 40 * page.k
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: colonne
            width: defilement.width
            spacing: 18 * page.k

            // _Tete
            Item {
                width: parent.width
                height: Math.max(52 * page.k, relire.height)
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12 * page.k
                    TorvFocusable {
                        id: retourIcone
                        objectName: "retourIcone"
                        rayon: 20 * page.k
                        onActive: page.fermer()
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            implicitWidth: 40 * page.k; implicitHeight: 40 * page.k; radius: 20 * page.k
                            color: zoneRetour.containsMouse || retourIcone.focalise ? "#1FFFFFFF" : "transparent"
                            Infobulle {
                                visible: zoneRetour.containsMouse
                                text: L10n.messages.playerErrorBack
                            }
                            Text {
                                anchors.centerIn: parent
                                text: "\u2190"
                                color: "#F4F2F8"
                                font.pixelSize: 20 * page.k
                            }
                            MouseArea {
                                id: zoneRetour
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: page.fermer()
                            }
                        }
                    }
                    Rectangle {
                        width: 3 * page.k; height: 22 * page.k; radius: 1.5 * page.k
                        color: "#9B7BFF"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: L10n.messages.settingsDiagnostics
                        color: "#F4F2F8"
                        font.family: "Outfit"
                        font.pixelSize: 24 * page.k
                        font.weight: Font.DemiBold
                        maximumLineCount: 1
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Bouton {
                    id: relire
                    objectName: "relireLeJournal"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    compact: true
                    focus: true
                    libelle: L10n.messages.settingsReReadTheLog
                    onClic: etat.relire()
                }
            }

            Text {
                objectName: "lectureDuJournal"
                visible: etat.lecture
                text: L10n.messages.settingsReadingTheLog
                color: "#A9A3B8"
                font.pixelSize: 15 * page.k
            }

            Column {
                objectName: "resumeDuJournal"
                visible: !etat.lecture
                width: parent.width
                spacing: 18 * page.k

                // _Verdict
                Text {
                    objectName: "verdict"
                    text: etat.verdict
                    color: etat.niveau === 2 ? "#FF3B3B" : etat.niveau === 1 ? "#FF5C5C" : "#F4F2F8"
                    font.family: "Outfit"
                    font.pixelSize: 34 * page.k
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }

                Repeater {
                    model: etat.faits
                    delegate: Fait {
                        required property faitDiagnostic modelData
                        libelle: modelData.libelle
                        valeur: modelData.valeur
                        detail: modelData.detail
                        alerte: modelData.alerte
                    }
                }

                // _Bloc
                Column {
                    width: parent.width
                    spacing: 10 * page.k
                    Text {
                        text: L10n.messages.settingsLastSession.toUpperCase()
                        color: "#A9A3B8"
                        font.pixelSize: 12 * page.k
                        font.letterSpacing: 1.2 * page.k
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        width: parent.width
                        height: lignes.height + 24 * page.k
                        radius: 10 * page.k
                        color: "#1C1A24"
                        border.width: 1
                        border.color: "#2A2733"
                        Column {
                            id: lignes
                            objectName: "lignesDuBloc"
                            x: 12 * page.k
                            y: 12 * page.k
                            width: parent.width - 24 * page.k
                            spacing: 2 * page.k
                            Text {
                                visible: etat.lignesVisibles.length === 0
                                text: L10n.messages.settingsNothingInThisSession
                                color: "#8C8699"
                                font.pixelSize: 13 * page.k
                            }
                            Repeater {
                                model: etat.lignesVisibles
                                delegate: Text {
                                    required property string modelData
                                    width: lignes.width
                                    text: modelData
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: "#D9D5E3"
                                    // A monospaced face: every digit takes one width.
                                    font.family: "DejaVu Sans Mono"
                                    font.pixelSize: 12 * page.k
                                }
                            }
                        }
                    }
                    Item {
                        width: parent.width
                        height: Math.max(position.implicitHeight, boutons.height)
                        Text {
                            id: position
                            objectName: "positionDuBloc"
                            anchors.verticalCenter: parent.verticalCenter
                            text: etat.position
                            color: "#8C8699"
                            font.pixelSize: 12 * page.k
                        }
                        Row {
                            id: boutons
                            anchors.right: parent.right
                            spacing: 8 * page.k
                            Bouton {
                                objectName: "plusAncien"
                                compact: true
                                libelle: L10n.messages.settingsOlder
                                onClic: etat.defiler(-12)
                            }
                            Bouton {
                                objectName: "plusRecent"
                                compact: true
                                libelle: L10n.messages.settingsNewer
                                onClic: etat.defiler(12)
                            }
                        }
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.messages.settingsNamesHostsAndTitlesAre
                        color: "#8C8699"
                        font.pixelSize: 12 * page.k
                    }
                }
            }

            Bouton {
                objectName: "retourDuDiagnostic"
                libelle: L10n.messages.playerErrorBack
                onClic: page.fermer()
            }
        }
    }
}
