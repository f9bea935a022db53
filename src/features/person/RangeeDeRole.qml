import QtQuick
import Quelso

// One rail of a person's page: the works where the person has one role.
MediaRail {
    id: rangee
    property bool realisateur: false
    property var oeuvres: []
    property var etat: null
    property Item contexte: null
    nombre: oeuvres.length
    delegue: Component {
        PosterCard {
            required property int index
            objectName: (rangee.realisateur ? "realise:" : "joue:") + index
            titre: rangee.oeuvres[index] ? rangee.oeuvres[index].titre : ""
            adresseAffiche: rangee.oeuvres[index] ? rangee.oeuvres[index].visuel : ""
            sousTitre: rangee.oeuvres[index] ? rangee.oeuvres[index].sousTitre : ""
            vu: rangee.oeuvres[index] ? rangee.oeuvres[index].vu : false
            onApproche: rangee.etat.approcher(rangee.realisateur, index)
            onTouchee: rangee.etat.ouvrir(rangee.contexte, rangee.realisateur, index)
        }
    }
}
