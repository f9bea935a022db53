import QtQuick
import Quelso

// "/person/:name": the titles of the catalogue a person directed or played in.
Rectangle {
    id: page
    objectName: "PersonPage"
    property string name
    readonly property bool fr: L10n.francais
    readonly property real k: TorvSalon.facteur
    readonly property real largeurFenetre: Window.width > 0 ? Window.width : width
    readonly property real m: Theme.page(largeurFenetre)
    readonly property real haut: TorvChromeSysteme.hautDePage
    readonly property real hauteurRail: ReglesDeLAccueil.hauteurRailAffiches(k)
    color: "#0B0A0F"

    PersonPageState {
        id: etat
        nom: page.name
    }

    // The person's photo, the initials as the last fallback; the skeleton while loading.
    Component {
        id: portrait
        Item {
            implicitWidth: 96 * page.k
            implicitHeight: 96 * page.k
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "#1C1A24"
                visible: !etat.charge
                objectName: "squelettePhoto"
            }
            TorvImage {
                objectName: "photo"
                anchors.fill: parent
                visible: etat.charge
                adresse: etat.photo
                titre: page.name
            }
        }
    }

    Flickable {
        id: defilement
        objectName: "defilementPersonne"
        anchors.fill: parent
        contentHeight: Math.max(colonne.height, height + 1)
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: colonne
            width: defilement.width
            Item { width: 1; height: page.haut }
            TorvPageHead {
                id: tete
                objectName: "teteDeLaPersonne"
                x: page.m
                width: parent.width - 2 * page.m
                titre: page.name
                kicker: L10n.messages.personInYourCatalogue
                fait: etat.fait
                controle: portrait
            }
            Item { width: 1; height: 24 }
            EmptyState {
                id: vide
                objectName: "personneVide"
                visible: etat.charge && etat.compte === 0
                width: parent.width
                height: visible ? Math.max(320, defilement.height - page.haut - tete.height - 24) : 0
                icone: "person_search"
                titre: L10n.messages.personNothingYet
                texte: L10n.messages.personNoTitleFromThisPerson
                bouton: Component {
                    BoutonPlein {
                        objectName: "rechercherLaPersonne"
                        zoom: false
                        icone: "search"
                        libelle: L10n.messages.personSearchFor(page.name)
                        onActive: etat.rechercher()
                    }
                }
            }
            RangeeDeRole {
                objectName: "railRealise"
                visible: etat.realise.length > 0
                width: parent.width
                realisateur: true
                etat: etat
                contexte: page
                hauteur: page.hauteurRail
                oeuvres: etat.realise
                titre: L10n.messages.personDirectedBy + page.name
            }
            Item { width: 1; height: etat.realise.length > 0 && etat.joue.length > 0 ? 36 : 0 }
            RangeeDeRole {
                objectName: "railAvec"
                visible: etat.joue.length > 0
                width: parent.width
                etat: etat
                contexte: page
                hauteur: page.hauteurRail
                oeuvres: etat.joue
                titre: L10n.messages.personWith + page.name
            }
            Item { width: 1; height: 48 }
        }
    }
}
