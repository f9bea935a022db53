import QtQuick
import Quelso

// "/settings/general": the interface language and the living-room display,
// both written at once to the preferences, which the whole program follows.
SettingsSubPage {
    id: page
    objectName: "GeneralSettingsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.settingsGeneral
    route: "/settings/general"

    EtatDesReglagesGeneraux { id: etat }

    SettingsSection {
        SettingsRow {
            objectName: "rangeeLangue"
            title: L10n.messages.settingsInterfaceLanguage
            subtitle: L10n.messages.settingsAppliesImmediatelyAcrossTheApp
            trailing: Component {
                SettingsSegments {
                    objectName: "choixLangue"
                    value: etat.langue
                    options: [{ value: "", label: L10n.messages.settingsSystem },
                              { value: "fr", label: "Français" },
                              { value: "en", label: "English" }]
                    onChoisi: v => etat.choisirLangue(v)
                }
            }
        }
        SettingsRow {
            objectName: "rangeeSalon"
            title: L10n.messages.settingsLivingRoomDisplay
            subtitle: L10n.messages.settingsLargerTextAndPostersSafe
            trailing: Component {
                SettingsSegments {
                    objectName: "choixSalon"
                    value: etat.salon
                    options: [{ value: "auto", label: "Auto" },
                              { value: "on", label: L10n.messages.settingsYes },
                              { value: "off", label: L10n.messages.settingsNo }]
                    onChoisi: v => etat.choisirSalon(v)
                }
            }
        }
    }
}
