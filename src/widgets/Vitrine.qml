import QtQuick
import QtQuick.Window
import Quelso

// The showcase behind the gate: the backdrop of a recently added film, the
// next one every 6 s while animated; wide, the film's caption (or the offline
// notice when the backdrop could not be loaded) at the bottom right.
Item {
    id: vitrine

    property bool enfantsSeulement: false
    property real margeDroite: 0
    property real margeBas: 0
    property bool anime: true
    property bool large: true

    readonly property alias etat: etat
    // The two caption slots: the film of each, and which one is shown.
    property var legendeA: null
    property var legendeB: null
    property bool surA: true
    onCouranteChanged: {
        // Each slot keeps its own copy of its film, not a view of the state's.
        const f = courante
        const film = { cle: f.cle, titre: f.titre, annee: f.annee, noteConnue: f.noteConnue, note: f.note,
                       genres: Array.from(f.genres) }
        const montree = surA ? legendeA : legendeB
        if (film.cle === "" || (montree && montree.cle === film.cle)) {
            if (montree && montree.cle === film.cle) {
                if (surA) legendeA = film; else legendeB = film
            }
            return
        }
        if (surA) legendeB = film; else legendeA = film
        surA = !surA
    }
    readonly property var courante: etat.courante
    readonly property bool posee: etat.photo === "posee"

    clip: true
    layer.enabled: true

    EtatDeLaVitrine {
        id: etat
        vitrine: vitrine
        enfantsSeulement: vitrine.enfantsSeulement
        anime: vitrine.anime
        largeurPx: TorvImages.largeurPx(vitrine.Window.width, Screen.devicePixelRatio)
    }

    // Loads after the first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: etat._charger()
    }

    VitrineNue {
        anchors.fill: parent
        visible: etat.nombre === 0 || !vitrine.posee
    }

    TorvImage {
        objectName: "fondDeVitrine"
        visible: etat.nombre > 0 && vitrine.posee
        anchors.fill: parent
        adresse: vitrine.posee ? vitrine.courante.fond : ""
        titre: vitrine.courante.nom
        largeurDecodage: vitrine.Window.width
        filtreBas: true
    }

    // The scrim: a flat veil over the upper 45 %, then down to the page colour.
    Column {
        visible: etat.nombre > 0 && vitrine.posee
        anchors.fill: parent
        Rectangle {
            width: parent.width
            height: 0.45 * parent.height
            color: "#590B0A0F"
        }
        Rectangle {
            width: parent.width
            height: 0.55 * parent.height
            gradient: Gradient {
                GradientStop { position: 0; color: "#590B0A0F" }
                GradientStop { position: 1; color: "#FF0B0A0F" }
            }
        }
    }

    Text {
        objectName: "vitrineHorsLigne"
        visible: vitrine.large && etat.nombre > 0 && etat.photo === "echec"
        width: 420
        anchors.right: parent.right
        anchors.rightMargin: 56 + vitrine.margeDroite
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 56 + vitrine.margeBas
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: L10n.messages.gateShowcaseOffline
        font.family: "Outfit"
        font.pixelSize: 14
        color: "#8C8699"
    }

    Item {
        id: lieuDeLaLegende
        visible: vitrine.large && etat.nombre > 0 && vitrine.posee
        width: 420
        height: 200
        anchors.right: parent.right
        anchors.rightMargin: 56 + vitrine.margeDroite
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 56 + vitrine.margeBas

        // Keyed by the film: a change of film cross-fades the two captions.
        Repeater {
            model: 2
            Loader {
                required property int index
                readonly property bool active_: index === (vitrine.surA ? 0 : 1)
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 420
                active: (index === 0 ? vitrine.legendeA : vitrine.legendeB) !== null
                opacity: active_ ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 400 } }
                sourceComponent: legende
                property var film: index === 0 ? vitrine.legendeA : vitrine.legendeB
            }
        }
    }

    Component {
        id: legende
        Column {
            id: col
            objectName: "legendeDeVitrine"
            width: 420
            anchors.right: parent ? parent.right : undefined
            anchors.bottom: parent ? parent.bottom : undefined

            readonly property var film: parent && parent.film ? parent.film : ({ titre: "", genres: [] })
            readonly property string note: film.noteConnue ? Composants.noteLocale(col, film.note) : ""

            TorvNewPill {
                anchors.right: parent.right
                texte: L10n.messages.gateShowcaseNew
            }
            Item { width: 1; height: 14 }
            Text {
                objectName: "titreDeVitrine"
                width: parent.width
                horizontalAlignment: Text.AlignRight
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.05
                text: col.film.titre
                font.family: "Outfit"
                font.pixelSize: 34
                font.weight: Font.DemiBold
                color: "#F4F2F8"
            }
            Item { width: 1; height: 10 }
            Row {
                anchors.right: parent.right
                spacing: 0
                Text {
                    objectName: "ligneDeVitrine"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: col.film.annee > 0 ? String(col.film.annee) + (col.note !== "" ? "  ·  " : "") : ""
                    font.family: "Outfit"
                    font.pixelSize: 15
                    color: "#A9A3B8"
                }
                EtoileDeNote {
                    visible: col.note !== ""
                    taille: 15
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: (col.note !== "" ? " " + col.note : "")
                          + (col.film.genres.length > 0 ? (col.note !== "" || col.film.annee > 0 ? "  ·  " : "") + col.film.genres.join("  ·  ") : "")
                    font.family: "Outfit"
                    font.pixelSize: 15
                    color: "#A9A3B8"
                }
            }
        }
    }
}
