import QtQuick
import Quelso

// "/settings/playback": resume and autoplay, the live format, hardware
// rendering, subtitles by default, the scrub preview, the seek steps and the
// active profile's spoiler guard.
SettingsSubPage {
    id: page
    objectName: "PlaybackSettingsPage"
    readonly property bool fr: L10n.francais
    title: fr ? "Lecture" : "Playback"
    route: "/settings/playback"

    EtatDeLaLecture { id: etat }

    function secondes(v, espace) { return v + (espace ? " s" : "s") }
    function options(valeurs, espace) { return valeurs.map(v => ({ value: v, label: secondes(v, espace) })) }

    component RangeeBascule: SettingsRow {
        id: r
        property bool valeur
        property bool inerte: false
        signal ecrire(bool v)
        avecTap: !inerte
        onTap: ecrire(!valeur)
        trailing: Component {
            SettingsSwitch {
                objectName: "bascule:" + r.objectName
                value: r.valeur
                actif: !r.inerte
                opacity: r.inerte ? 0.4 : 1
                onBascule: v => r.ecrire(v)
            }
        }
    }

    // The delay before the next episode; dimmed and inert while autoplay is off.
    component DelayRow: SettingsRow {
        id: ligneDelai
        property bool enabledRow: true
        title: page.fr ? "Délai avant l'épisode suivant" : "Delay before next episode"
        trailing: Component {
            SettingsSegments {
                objectName: "segments:delai"
                opacity: ligneDelai.enabledRow ? 1 : 0.4
                enabled: ligneDelai.enabledRow
                value: etat.delai
                options: page.options([3, 5, 8, 10, 15], true)
                onChoisi: v => etat.poser("pref.auto_next_delay", v)
            }
        }
    }

    SettingsSection {
        RangeeBascule {
            objectName: "autoResume"
            title: page.fr ? "Reprise automatique" : "Auto resume"
            subtitle: page.fr ? "Reprend chaque film ou épisode là où vous vous étiez arrêté."
                              : "Picks up every movie or episode right where you left off."
            valeur: etat.autoResume
            onEcrire: v => etat.poser("pref.auto_resume", v)
        }
        RangeeBascule {
            objectName: "autoNext"
            title: page.fr ? "Enchaîner l'épisode suivant" : "Autoplay next episode"
            subtitle: page.fr ? "Lance automatiquement l'épisode suivant à la fin de la lecture."
                              : "Automatically plays the next episode when one ends."
            valeur: etat.autoNext
            onEcrire: v => etat.poser("pref.auto_next", v)
        }
        DelayRow {
            objectName: "delai"
            enabledRow: etat.autoNext
        }
        SettingsRow {
            objectName: "format"
            title: page.fr ? "Format des chaînes" : "Channel format"
            subtitle: page.fr ? "MPEG-TS démarre parfois plus vite, mais HLS est plus stable."
                              : "MPEG-TS can start faster, but HLS is more stable."
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:format"
                    value: etat.format
                    options: [{ value: "m3u8", label: "HLS (m3u8)" }, { value: "ts", label: "MPEG-TS" }]
                    onChoisi: v => etat.poser("pref.live_format", v)
                }
            }
        }
        RangeeBascule {
            objectName: "rendu"
            title: page.fr ? "Rendu vidéo matériel" : "Hardware video rendering"
            subtitle: page.fr ? "Désactivé par défaut sous Windows : certains GPU Intel affichent une image noire avec le rendu matériel. Prend effet au prochain démarrage de l'application."
                              : "Off by default on Windows: some Intel GPUs show a black image with hardware rendering. Takes effect the next time the app starts."
            valeur: etat.rendu
            onEcrire: v => etat.poserRendu(v)
        }
    }

    SettingsSection {
        title: page.fr ? "Sous-titres" : "Subtitles"
        RangeeBascule {
            objectName: "sousTitres"
            title: page.fr ? "Sous-titres désactivés par défaut" : "Subtitles off by default"
            subtitle: page.fr ? "Sans choix mémorisé pour l'œuvre, ne pas afficher de sous-titres. Décoché, c'est le lecteur qui décide selon le fichier."
                              : "With no remembered choice for the title, show no subtitles. Unchecked, the player decides from the file."
            valeur: etat.sousTitresOff
            onEcrire: v => etat.poser("pref.subtitles_off", v)
        }
    }

    // Named apart from the page, whose own title is "Playback" already.
    SettingsSection {
        objectName: "sectionBarreDeLecture"
        title: L10n.messages.settingsPlaybackTimelineSection
        SettingsRow {
            objectName: "apercu"
            title: page.fr ? "Aperçu en déplaçant le curseur" : "Preview while scrubbing"
            subtitle: page.fr ? "L'image suit le curseur. La lecture se met en pause pendant le geste : c'est ce qui libère le décodeur. «\u00A0Auto\u00A0» l'éteint tout seul si le flux ne suit pas sur cet appareil."
                              : "The picture follows the cursor. Playback pauses during the gesture — that is what frees the decoder. \u201CAuto\u201D turns it off by itself if the stream can't keep up on this device."
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:apercu"
                    value: etat.apercu
                    options: [{ value: "auto", label: "Auto" }, { value: "oui", label: page.fr ? "Oui" : "Yes" },
                              { value: "non", label: page.fr ? "Non" : "No" }]
                    onChoisi: v => etat.poserApercu(v)
                }
            }
        }
    }

    SettingsSection {
        title: page.fr ? "Avance et recul" : "Skip forward and back"
        SettingsRow {
            objectName: "pas"
            title: page.fr ? "Pas d'avance / recul" : "Skip step"
            subtitle: page.fr ? "Boutons du lecteur et flèches ← →" : "Player buttons and ← → arrows"
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:pas"
                    value: etat.pas
                    options: page.options([5, 10, 15, 30], page.fr)
                    onChoisi: v => etat.poser("pref.seek_step", v)
                }
            }
        }
        SettingsRow {
            objectName: "grandPas"
            title: page.fr ? "Grand pas (Maj + flèches)" : "Large step (Shift + arrows)"
            subtitle: page.fr ? "Pour traverser un épisode rapidement" : "To move through an episode quickly"
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:grandPas"
                    value: etat.grandPas
                    options: page.options([30, 60, 90, 300], page.fr)
                    onChoisi: v => etat.poser("pref.seek_step_long", v)
                }
            }
        }
    }

    SettingsSection {
        title: page.fr ? "Anti-spoiler" : "Spoiler guard"
        RangeeBascule {
            objectName: "spoiler"
            title: page.fr ? "Protection anti-spoiler" : "Spoiler protection"
            subtitle: etat.avecProfil
                      ? (page.fr ? "Masque les vignettes et synopsis des épisodes que vous n'avez pas encore vus."
                                 : "Hides thumbnails and synopses of episodes you haven't watched yet.")
                      : (page.fr ? "Aucun profil actif : choisissez un profil pour régler l'anti-spoiler."
                                 : "No active profile: pick a profile to set spoiler protection.")
            valeur: etat.antiSpoiler
            inerte: !etat.avecProfil
            onEcrire: v => etat._basculerSpoiler(v)
        }
    }
}
