import QtQuick
import Quelso

// The capsule of destinations. With actions (the single bar) it also carries
// the rule, the actions and the profile button; without (the low pill) only
// the destinations. Labels show when they fit in the width offered
// (`offerte`, < 0: unbounded), else icons; the whole is scaled down when even
// that does not fit.
Item {
    id: pilule

    property bool avecActions: true
    property real offerte: -1
    readonly property real k: TorvSalon.facteur
    // The measures below take the salon display and its factor from the
    // context, and the language as given: this key changes with any of them,
    // so that the bindings that read it follow.
    readonly property string cleDesMesures: TorvSalon.salon + "|" + k + "|" + L10n.langue
    readonly property string emplacement: TorvRouteur.chemin
    readonly property real extra: avecActions ? 0 : 2 * 22 * k
    // The language is passed, not merely read: a read whose value is unused
    // is compiled away, and the binding would not follow the language.
    readonly property bool libelles: cleDesMesures.length > 0 && TorvNav.libellesTiennent(pilule, avecActions, offerte, L10n.langue)
    readonly property real gauche: cleDesMesures.length > 0 ? TorvNav.rembourrage(pilule, avecActions, true, libelles, L10n.langue) : 0
    readonly property real droite: cleDesMesures.length > 0 ? TorvNav.rembourrage(pilule, avecActions, false, libelles, L10n.langue) : 0
    readonly property real naturelle: surface.width
    readonly property real echelle: offerte >= 0 && naturelle > offerte && naturelle > 0 ? offerte / naturelle : 1

    implicitWidth: naturelle * echelle
    implicitHeight: surface.height * echelle
    width: implicitWidth
    height: implicitHeight

    SurfaceMenu {
        id: surface

        width: rangee.width + pilule.gauche + 1 + pilule.droite + 1
        height: rangee.height + 2 * (2 * pilule.k + 1)
        transformOrigin: Item.TopLeft
        scale: pilule.echelle

        Row {
            id: rangee
            x: pilule.gauche + 1
            y: 2 * pilule.k + 1

            Repeater {
                model: TorvNav.destinations(L10n.langue)

                NavPillItem {
                    required property destinationDuMenu modelData
                    required property int index
                    anchors.verticalCenter: parent.verticalCenter
                    route: modelData.route
                    icone: modelData.icone
                    label: modelData.label
                    allume: TorvNav.allume(modelData.route, pilule.emplacement)
                    iconesSeules: !pilule.libelles
                    autofocus: index === 0
                }
            }
            FiletDuMenu {
                visible: pilule.avecActions
                anchors.verticalCenter: parent.verticalCenter
            }
            RightActions {
                objectName: "torv-chrome-actions"
                visible: pilule.avecActions
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                visible: pilule.avecActions
                width: 6 * pilule.k
                height: 1
            }
            BoutonDeProfil {
                objectName: "torv-chrome-avatar"
                visible: pilule.avecActions
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
