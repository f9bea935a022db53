import QtQuick
import Quelso

// "/settings/playback": resume and autoplay, the live format, hardware
// rendering, subtitles by default, the scrub preview, the seek steps and the
// active profile's spoiler guard.
SettingsSubPage {
    id: page
    objectName: "PlaybackSettingsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.settingsPlayback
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
        title: L10n.messages.settingsDelayBeforeNextEpisode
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
            title: L10n.messages.settingsAutoResume
            subtitle: L10n.messages.settingsPicksUpEveryMovieOr
            valeur: etat.autoResume
            onEcrire: v => etat.poser("pref.auto_resume", v)
        }
        RangeeBascule {
            objectName: "autoNext"
            title: L10n.messages.settingsAutoplayNextEpisode
            subtitle: L10n.messages.settingsAutomaticallyPlaysTheNextEpisode
            valeur: etat.autoNext
            onEcrire: v => etat.poser("pref.auto_next", v)
        }
        DelayRow {
            objectName: "delai"
            enabledRow: etat.autoNext
        }
        SettingsRow {
            objectName: "format"
            title: L10n.messages.settingsChannelFormat
            subtitle: L10n.messages.settingsMpegTsCanStartFaster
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
            title: L10n.messages.settingsHardwareVideoRendering
            subtitle: L10n.messages.settingsOffByDefaultOnWindows
            valeur: etat.rendu
            onEcrire: v => etat.poserRendu(v)
        }
    }

    SettingsSection {
        title: L10n.messages.detailSubtitles
        RangeeBascule {
            objectName: "sousTitres"
            title: L10n.messages.settingsSubtitlesOffByDefault
            subtitle: L10n.messages.settingsWithNoRememberedChoiceFor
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
            title: L10n.messages.settingsPreviewWhileScrubbing
            subtitle: L10n.messages.settingsPreviewWhileScrubbingHelp
            trailing: Component {
                SettingsSegments {
                    objectName: "segments:apercu"
                    value: etat.apercu
                    options: [{ value: "auto", label: "Auto" }, { value: "oui", label: L10n.messages.settingsYes },
                              { value: "non", label: L10n.messages.settingsNo }]
                    onChoisi: v => etat.poserApercu(v)
                }
            }
        }
    }

    SettingsSection {
        title: L10n.messages.settingsSkipForwardAndBack
        SettingsRow {
            objectName: "pas"
            title: L10n.messages.settingsSkipStep
            subtitle: L10n.messages.settingsPlayerButtonsAndArrows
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
            title: L10n.messages.settingsLargeStepShiftArrows
            subtitle: L10n.messages.settingsToMoveThroughAnEpisode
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
        title: L10n.messages.settingsSpoilerGuard
        RangeeBascule {
            objectName: "spoiler"
            title: L10n.messages.profilesSpoilerProtection
            subtitle: etat.avecProfil
                      ? L10n.messages.settingsHidesThumbnailsAndSynopsesOf
                      : L10n.messages.settingsNoActiveProfilePickA
            valeur: etat.antiSpoiler
            inerte: !etat.avecProfil
            onEcrire: v => etat._basculerSpoiler(v)
        }
    }
}
