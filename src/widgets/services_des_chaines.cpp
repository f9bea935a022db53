/*
 * Gives the channel screens what they need from the application: the programmes on air, read from
 * memory, and values read from the container. Antennes::enMemoire answers at once or hands a batch
 * of channels to memoire_. The ChainesDuConteneur methods that read k_ check vivant() first and
 * fall back to null, 0 or an empty string once the container is gone.
 */
#include "widgets/services_des_chaines.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/mesure_arrivee.h"
#include "data/categorie_du_fil.h"
#include "data/etat/entrees.h"
#include "data/etat/memoires.h"
#include "data/etat/pages.h"
#include "data/repo/repo.h"
#include "l10n/localisation.h"
#include "widgets/lancement_du_direct.h"

#include <algorithm>

namespace quelso {

// An empty MaintenantEtEnsuite means the channel has no guide id, so there is nothing to wait for;
// nullopt means not known yet. With a row given, `index` must be the channel's place in it, or the
// batch may leave that channel out.
std::optional<MaintenantEtEnsuite> Antennes::enMemoire(const Channel &chaine, const RangeeDeChaines *rangee,
                                                       qsizetype index) const
{
    if (!chaine.epgId || chaine.epgId->isEmpty())
        return MaintenantEtEnsuite{};
    if (!memoire_)
        return std::nullopt;
    if (const MemoireDuDirect::Paire paire = memoire_->antenne(*chaine.epgId, chaine.sourceId))
        return *paire;
    // Asked for the rows about to show too, in one batch.
    std::vector<PaireDuDirect> voulues;
    if (rangee) {
        // The end is capped at the row's size; a negative index starts at 0 but still shortens the
        // batch.
        const qsizetype fin = std::min<qsizetype>(qsizetype(rangee->size()), index + kLot);
        for (qsizetype i = std::max<qsizetype>(0, index); i < fin; ++i) {
            const Channel &c = (*rangee)[std::size_t(i)];
            if (c.epgId && !c.epgId->isEmpty())
                voulues.push_back({*c.epgId, c.sourceId});
        }
    } else {
        voulues.push_back({*chaine.epgId, chaine.sourceId});
    }
    memoire_->anticiperAntennes(voulues);
    return std::nullopt;
}

Conteneur *ChainesDuConteneur::vivant() const { return conteneurVivant(&k_); }

// Callers must test for null.
MemoireDuDirect *ChainesDuConteneur::memoire() { return vivant() ? &k_.lire(memoireDuDirectProvider) : nullptr; }

ExecuteurDeFond *ChainesDuConteneur::executeur() { return vivant() ? &k_.lire(lecteurDeGesteProvider) : nullptr; }

int ChainesDuConteneur::generation() { return vivant() ? k_.lire(repoProvider).generation() : 0; }

int ChainesDuConteneur::versionDuCatalogue() { return vivant() ? k_.lire(catalogVersionProvider) : 0; }

QString ChainesDuConteneur::regard()
{
    if (!vivant())
        return QString();
    const std::optional<Profile> &profil = k_.lire(activeProfileProvider);
    // Without an active profile the key is built with nullopt.
    return regardDuDirect(k_.lire(filtreVersionProvider), profil ? std::optional(profil->id) : std::nullopt);
}

void ChainesDuConteneur::retenirCategorie(const Channel &chaine)
{
    if (vivant())
        torvRetenirCategorieRegardee(k_.lire(torvDbProvider), chaine);
}

void ChainesDuConteneur::lire(const PlayLoad &charge) { ouvrirLeLecteur(charge); }

QString ChainesDuConteneur::extensionDuDirect()
{
    return vivant() ? Repo::extensionDuDirect(k_.lire(prefsProvider).liveFormat()) : QString();
}

void ChainesDuConteneur::message(QQuickItem *page, const QString &texte) { torvMessage(page, texte); }

// French is the default while no L10n instance exists.
bool ChainesDuConteneur::francais() { return L10n::instance() ? L10n::instance()->francais() : true; }

std::shared_ptr<MesureArrivee> ChainesDuConteneur::mesurer(bool prechargee)
{
    return MesureArrivee::demarrer(route_, prechargee);
}

} // namespace quelso
