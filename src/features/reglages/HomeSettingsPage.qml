import QtQuick
import Quelso

// "/settings/home": which rails the home screen shows, the resume expiry, the
// hero rotation, the poster size and the titles under posters.
SettingsSubPage {
    id: page
    objectName: "HomeSettingsPage"
    readonly property bool fr: L10n.francais
    title: fr ? "Accueil" : "Home"
    route: "/settings/home"

    EtatDeLAccueil { id: etat }

    SettingsSection {
        title: page.fr ? "Rails de l'accueil" : "Home rows"
        Repeater {
            model: etat.rails
            delegate: SettingsRow {
                id: rail
                required property var modelData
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
            title: page.fr ? "Expiration de Reprendre" : "Resume expiry"
            subtitle: page.fr ? "Un contenu commencé disparaît du rail après ce délai."
                              : "Started titles leave the row after this delay."
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:expiration"
                    value: etat.expiration
                    options: [{ value: 0, label: page.fr ? "Jamais" : "Never" }].concat(
                                 [7, 15, 30, 60].map(j => ({ value: j, label: j + (page.fr ? " jours" : " days") })))
                    onChoisi: v => etat.poser("pref.resume_expiry_days", v)
                }
            }
        }
        SettingsRow {
            objectName: "rotation"
            title: page.fr ? "Rotation du héro" : "Hero rotation"
            subtitle: page.fr ? "Temps qu'une affiche mise en avant reste à l'écran avant le fondu vers la suivante. «\u00A0Aucune\u00A0» fige le héro."
                              : "How long a featured image stays on screen before fading to the next one. \"Off\" freezes the hero."
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:rotation"
                    value: etat.rotation
                    options: [{ value: 0, label: page.fr ? "Aucune" : "Off" }].concat(
                                 [6, 8, 12, 20].map(s => ({ value: s, label: s + " s" })))
                    onChoisi: v => etat.poser("pref.hero_rotation_s", v)
                }
            }
        }
    }

    SettingsSection {
        title: page.fr ? "Affiches" : "Posters"
        SettingsRow {
            objectName: "taille"
            title: page.fr ? "Taille des affiches" : "Poster size"
            subtitle: page.fr ? "S'applique aux rails de l'accueil et aux grilles." : "Applies to home rows and grids."
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:taille"
                    value: etat.taille
                    options: [{ value: "0.85", label: page.fr ? "Compacte" : "Compact" },
                              { value: "1.0", label: page.fr ? "Normale" : "Normal" },
                              { value: "1.2", label: page.fr ? "Grande" : "Large" }]
                    onChoisi: v => etat.poser("pref.poster_scale", v)
                }
            }
        }
        SettingsRow {
            id: titres
            objectName: "titres"
            title: page.fr ? "Titres sous les affiches" : "Titles under posters"
            subtitle: page.fr ? "Masquez-les pour une grille plus épurée." : "Hide them for a cleaner grid."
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
