import QtQuick
import Quelso

// "/settings": the list of the settings sections; on a wide window the sources
// page stands in its place, with the section list beside it.
Item {
    id: hub
    objectName: "SettingsPage"

    readonly property real marge: Theme.page(Window.width > 0 ? Window.width : width)
    readonly property real haut: TorvChromeSysteme.hautDePage
    readonly property bool large: width - 2 * marge >= 828
    property string email: HubDesReglages.email()

    Component.onCompleted: HubDesReglages.prechauffer()

    Loader {
        id: sources
        anchors.fill: parent
        active: hub.large
        source: "SourcesSettingsPage.qml"
    }

    Loader {
        anchors.fill: parent
        active: !hub.large
        sourceComponent: Flickable {
            id: defilement
            objectName: "listeDuHub"
            contentHeight: colonne.height
            topMargin: hub.haut + 8
            bottomMargin: 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            // The remembered offset is put back once the list is long enough
            // to hold it; until then (or a move by the user) nothing is stored.
            property bool pret: false
            function reprendre() {
                if (pret || height <= 0)
                    return
                const voulu = HubDesReglages.position()
                if (voulu > 0 && contentHeight + topMargin + bottomMargin - height < voulu)
                    return
                contentY = -topMargin + voulu
                pret = true
            }
            Component.onCompleted: {
                HubDesReglages.construit()
                Qt.callLater(reprendre)
            }
            onContentHeightChanged: reprendre()
            onHeightChanged: reprendre()
            onMovementStarted: pret = true
            onContentYChanged: if (pret) HubDesReglages.retenir(contentY + topMargin)

            Column {
                id: colonne
                x: hub.marge
                width: hub.width - 2 * hub.marge
                TorvPageHead {
                    width: parent.width
                    titre: L10n.messages.commonSettings
                    kicker: titre
                }
                Item { width: 1; height: 20 }
                SettingsSection {
                    Repeater {
                        model: ReglagesKit.rubriques(L10n.langue, hub.email)
                        delegate: SettingsRow {
                            required property rubriqueDesReglages modelData
                            objectName: "rubrique:" + modelData.titre
                            title: modelData.titre
                            subtitle: modelData.sousTitre
                            avecTap: true
                            onTap: ReglagesKit.ouvrirRubrique(modelData.route)
                        }
                    }
                }
            }
        }
    }
}
