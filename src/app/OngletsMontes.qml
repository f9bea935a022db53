import QtQuick
import Quelso

// The shell's six branches: the first five stay alive (hidden, still, then
// frozen) while another is shown; the sixth is dropped when left. A branch's
// navigator is built at its first visit and unloaded when its tab is released.
EtatDesOnglets {
    id: onglets

    readonly property Item pageCourante: {
        const n = branches.count // re-read once the branches exist
        const b = n > 0 && actif >= 0 && actif < n ? branches.itemAt(actif) : null
        return b && b.navigateur ? b.navigateur.pageDuSommet : null
    }

    Repeater {
        id: branches
        model: 6

        BrancheOnglet {
            id: branche
            required property int index

            objectName: "onglet" + index
            numero: index
            anchors.fill: parent
            navigateur: chargeur.item as Item

            Rectangle {
                anchors.fill: parent
                color: TorvPalette.page
            }

            Item {
                anchors.fill: parent
                transform: Translate { y: branche.decalage * branche.height }

                BrancheGelee {
                    anchors.fill: parent
                    gelee: branche.gelee

                    Loader {
                        id: chargeur
                        active: branche.montee
                        focus: true
                        sourceComponent: TorvNavigateur {
                            objectName: "branche" + branche.numero
                            place: branche.numero
                            focus: true
                        }
                    }
                }
            }
        }
    }
}
