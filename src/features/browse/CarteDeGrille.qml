import QtQuick
import Quelso

// A poster card of the catalogue grid and of the editorial rails, for one
// title (see CarteDuParcours). Shows the poster caught up by a poster wave once there is one;
// while its tab is hidden it keeps the waves for when the tab shows again.
//   CarteDeGrille { carte: item; largeur: 172; noteMontree: true; menu: page.menuDe(item) }
PosterCard {
    id: racine

    required property var carte
    property bool noteMontree: false
    property bool francais: L10n.francais
    readonly property alias etat: etat

    titre: racine.carte.titre
    adresseAffiche: etat.afficheMontree
    annee: racine.carte.annee > 0 ? racine.carte.annee : undefined
    vu: racine.carte.vu
    sousTitre: ReglesDuParcours.sousTitreCarte(racine.carte.noteConnue ? racine.carte.note : undefined, annee,
                                               racine.noteMontree, racine.francais)
    infoRetirer: L10n.messages.browseRemoveFromMyList

    EtatDeCarteDeGrille {
        id: etat
        itemType: racine.carte.itemType || ""
        groupKey: racine.carte.groupKey || ""
        affiche: racine.carte.affiche || ""
    }
}
