import QtQuick
import Quelso

// "/settings/home": which rails the home screen shows, the resume expiry, the
// hero rotation, the poster size and the titles under posters.
SettingsSubPage {
    id: page
    objectName: "HomeSettingsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.commonHome
    route: "/settings/home"

    EtatDeLAccueil { id: etat }

    SettingsSection {
        title: L10n.messages.settingsHomeRows
        Repeater {
            model: etat.rails
            delegate: SettingsRow {
                id: rail
                required property railReglable modelData
                objectName: "rail:" + modelData.cle
                title: modelData.libelle
                avecTap: true
                onTap: etat.montrerRail(modelData.cle, !etat.railVisible(modelData.cle))
                trailing: Component {
                    SettingsSwitch {
                        objectName: "bascule:rail:" + rail.modelData.cle
                        value: rail.modelData.visible
                        onBascule: v => etat.montrerRail(rail.modelData.cle, v)
                    }
                }
            }
        }
        SettingsRow {
            objectName: "expiration"
            title: L10n.messages.settingsResumeExpiry
            subtitle: L10n.messages.settingsStartedTitlesLeaveTheRow
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:expiration"
                    value: etat.expiration
                    options: [{ value: 0, label: L10n.messages.settingsNever }].concat(
                                 [7, 15, 30, 60].map(j => ({ value: j, label: j + L10n.messages.settingsDays })))
                    onChoisi: v => etat.poser("pref.resume_expiry_days", v)
                }
            }
        }
        SettingsRow {
            objectName: "rotation"
            title: L10n.messages.settingsHeroRotation
            subtitle: L10n.messages.settingsHeroRotationHelp
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:rotation"
                    value: etat.rotation
                    options: [{ value: 0, label: L10n.messages.settingsOff }].concat(
                                 [6, 8, 12, 20].map(s => ({ value: s, label: s + " s" })))
                    onChoisi: v => etat.poser("pref.hero_rotation_s", v)
                }
            }
        }
    }

    SettingsSection {
        title: L10n.messages.settingsPosters
        SettingsRow {
            objectName: "taille"
            title: L10n.messages.settingsPosterSize
            subtitle: L10n.messages.settingsAppliesToHomeRowsAnd
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:taille"
                    value: etat.taille
                    options: [{ value: "0.85", label: L10n.messages.settingsCompact },
                              { value: "1.0", label: L10n.messages.subtitlesSizeNormal },
                              { value: "1.2", label: L10n.messages.subtitlesSizeLarge }]
                    onChoisi: v => etat.poser("pref.poster_scale", v)
                }
            }
        }
        SettingsRow {
            id: titres
            objectName: "titres"
            title: L10n.messages.settingsTitlesUnderPosters
            subtitle: L10n.messages.settingsHideThemForACleaner
            avecTap: true
            onTap: etat.poser("pref.poster_titles", !etat.titres)
            trailing: Component {
                SettingsSwitch {
                    objectName: "bascule:titres"
                    value: etat.titres
                    onBascule: v => etat.poser("pref.poster_titles", v)
                }
            }
        }
    }
}
