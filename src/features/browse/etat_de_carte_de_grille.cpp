/*
 * Swaps a card's poster when a wave of new posters names its group key. The listener set at
 * completion hands waves to surVague, which merges them into one held wave while the tab is hidden
 * and otherwise asks for the poster. auRetour sends the held wave back through surVague once the
 * tab shows. An accepted answer lands in rattrapee_, which afficheMontree prefers to the item's
 * own poster.
 */
#include "features/browse/etat_de_carte_de_grille.h"

#include "app/conteneur_de_l_application.h"
#include "app/onglets_montes.h"
#include "data/etat/memoires.h"
#include "data/metadata/tmdb_info.h"

namespace quelso {

EtatDeCarteDeGrille::EtatDeCarteDeGrille(QQuickItem *parent) : QQuickItem(parent) {}

EtatDeCarteDeGrille::~EtatDeCarteDeGrille()
{
    oublierLaVisibilite();
    // The pointer is compared with the current container before it is dereferenced, so a container
    // that has been replaced is not touched here.
    if (conteneur_ && ecoute_ && conteneurCourant() == conteneur_ && !conteneur_->estDispose())
        conteneur_->oublierEcoute(ecoute_);
}

void EtatDeCarteDeGrille::componentComplete()
{
    QQuickItem::componentComplete();
    conteneur_ = conteneurCourant();
    if (!conteneur_)
        return;
    ecoute_ = conteneur_->ecouter(vagueAffichesProvider,
                                  [this](const VagueAffiches &, const VagueAffiches &v) { surVague(v); });
}

void EtatDeCarteDeGrille::poserItemType(const QString &type)
{
    if (itemType_ == type)
        return;
    itemType_ = type;
    emit itemChange();
}

void EtatDeCarteDeGrille::poserGroupKey(const QString &cle)
{
    if (groupKey_ == cle)
        return;
    groupKey_ = cle;
    // A card given another work drops the poster caught up for the previous one.
    const bool avait = rattrapee_.has_value();
    rattrapee_.reset();
    emit itemChange();
    if (avait)
        emit afficheChange();
}

void EtatDeCarteDeGrille::poserAffiche(const QString &affiche)
{
    if (affiche_ == affiche)
        return;
    affiche_ = affiche;
    emit afficheChange();
}

bool EtatDeCarteDeGrille::estAfficheDeMetadonnees(const QString &adresse)
{
    static const QString prefixe = kServiceDImagesTmdb + QStringLiteral("/t/p");
    return adresse.startsWith(prefixe);
}

void EtatDeCarteDeGrille::surVague(const VagueAffiches &vague)
{
    // A hidden tab does no poster work: the waves are merged and replayed once.
    if (VisibiliteDOnglet *v = visibiliteDOnglet(this); v && !v->valeur()) {
        retenue_ = retenue_ ? retenue_->avec(vague) : vague;
        // Connects for the first held wave only; later ones find visibilite_ set and just merge.
        if (!visibilite_) {
            visibilite_ = v;
            lien_ = connect(v, &VisibiliteDOnglet::change, this, &EtatDeCarteDeGrille::auRetour);
        }
        emit retenueChange();
        return;
    }
    if (estAfficheDeMetadonnees(afficheMontree()) || !vague.touche(groupKey_) || groupKey_.isEmpty() || !conteneur_
        || conteneur_->estDispose())
        return;
    // The key is captured because the card may take another work before the answer comes: a reply
    // asked for "a" is dropped when the card now holds "b".
    const QString cle = groupKey_;
    conteneur_->lire(rattrapageAffichesProvider)
        .affiche(itemType_, cle)
        .then(this, [this, cle](const std::optional<QString> &reponse) {
            if (!reponse || cle != groupKey_ || *reponse == afficheMontree())
                return;
            rattrapee_ = *reponse;
            emit afficheChange();
        });
}

void EtatDeCarteDeGrille::auRetour()
{
    if (!visibilite_ || !visibilite_->valeur())
        return;
    // Unhooked before the replay, since surVague connects again only when visibilite_ is null.
    oublierLaVisibilite();
    // Emptied before the signal and the replay, so that vagueRetenue reads false and the wave is
    // not merged with itself.
    std::optional<VagueAffiches> vague = std::exchange(retenue_, std::nullopt);
    if (!vague)
        return;
    emit retenueChange();
    surVague(*vague);
}

void EtatDeCarteDeGrille::oublierLaVisibilite()
{
    if (lien_)
        disconnect(lien_);
    lien_ = {};
    visibilite_ = nullptr;
}

} // namespace quelso
