import QtQuick
import Quelso

// "/settings/about": the program and its playback engine.
SettingsSubPage {
    id: page
    objectName: "AboutSettingsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.settingsAbout
    route: "/settings/about"

    EtatDesReglagesGeneraux { id: etat }

    SettingsSection {
        SettingsRow {
            objectName: "rangeeAPropos"
            title: "QUELSO"
            subtitle: etat.aPropos
        }
    }
}
