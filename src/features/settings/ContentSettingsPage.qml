import QtQuick
import Quelso

// "/settings/content": the French-only filter, the kids notice and one row per
// source leading to its category filter; the subtitle counts what is visible.
SettingsSubPage {
    id: page
    objectName: "ContentSettingsPage"
    readonly property bool fr: L10n.francais
    title: L10n.messages.settingsContent
    route: "/settings/content"
    subtitle: etat.sousTitre

    EtatDuContenu { id: etat }

    SettingsSection {
        SettingsRow {
            id: francais
            objectName: "francaisSeul"
            title: L10n.messages.settingsFrenchOnly
            subtitle: L10n.messages.settingsHidesTitlesWithNoFrench
            avecTap: true
            onTap: etat.poserFrancaisSeul(!etat.francaisSeul)
            trailing: Component {
                SettingsSwitch {
                    objectName: "bascule:francaisSeul"
                    value: etat.francaisSeul
                    onBascule: v => etat.poserFrancaisSeul(v)
                }
            }
        }
    }

    Rectangle {
        objectName: "noteEnfants"
        width: parent ? parent.width : 0
        height: note.implicitHeight + 28
        radius: 12
        color: "#14FFFFFF"
        border.width: 1
        border.color: "#2A2733"
        IconeRonde {
            id: icone
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            nom: "child_care"
            taille: 20
            couleur: "#B5B0C2"
        }
        Text {
            id: note
            x: 46
            width: parent.width - 60
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: L10n.messages.settingsKidsProfilesOnlyEverSee
            font: TorvSalon.texte.bodyMedium.police
            color: TorvSalon.texte.bodyMedium.couleur
        }
    }

    Item { width: 1; height: 24 }

    SettingsSection {
        Repeater {
            model: etat.sources
            delegate: SettingsRow {
                id: rangeeDeSource
                required property sourceDuContenu modelData
                readonly property string routeDeLaSource: "/settings/content/" + modelData.id
                objectName: "source:" + modelData.nom
                title: modelData.nom
                subtitle: L10n.messages.settingsChooseVisibleCategories
                avecTap: true
                onTap: ReglagesKit.ouvrirDepuisLaRangee(routeDeLaSource)
                // Back from the source's categories, the row that opened them holds the focus again.
                Component.onCompleted: if (ReglagesKit.reprendreLaRangee(routeDeLaSource))
                                           Qt.callLater(function() { rangeeDeSource.texte.forceActiveFocus() })
            }
        }
    }
}
