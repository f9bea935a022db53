import QtQuick
import Quelso

// "/settings/general": the interface language and the living-room display,
// both written at once to the preferences, which the whole program follows.
SettingsSubPage {
    id: page
    objectName: "GeneralSettingsPage"
    readonly property bool fr: L10n.francais
    title: fr ? "Général" : "General"
    route: "/settings/general"

    EtatDesReglagesGeneraux { id: etat }

    SettingsSection {
        SettingsRow {
            objectName: "rangeeLangue"
            title: page.fr ? "Langue de l'interface" : "Interface language"
            subtitle: page.fr ? "S'applique immédiatement à toute l'application." : "Applies immediately across the app."
            trailing: Component {
                SettingsSegments {
                    objectName: "choixLangue"
                    value: etat.langue
                    options: [{ value: "", label: page.fr ? "Système" : "System" },
                              { value: "fr", label: "Français" },
                              { value: "en", label: "English" }]
                    onChoisi: v => etat.choisirLangue(v)
                }
            }
        }
        SettingsRow {
            objectName: "rangeeSalon"
            title: page.fr ? "Affichage salon" : "Living-room display"
            subtitle: page.fr ? "Textes et affiches plus grands, marges de sécurité pour la télévision. Auto : détecté sur Android TV."
                              : "Larger text and posters, safe margins for a television. Auto: detected on Android TV."
            trailing: Component {
                SettingsSegments {
                    objectName: "choixSalon"
                    value: etat.salon
                    options: [{ value: "auto", label: "Auto" },
                              { value: "on", label: page.fr ? "Oui" : "Yes" },
                              { value: "off", label: page.fr ? "Non" : "No" }]
                    onChoisi: v => etat.choisirSalon(v)
                }
            }
        }
    }
}
