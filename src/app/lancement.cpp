/*
 * Starts the launch loader and turns its end into a navigation. The provider pairs the work with
 * the loader built over it; the coroutine then marks the launch started, waits, and looks in turn
 * at the disposal flag, the page callback and the source to repair. It holds the flag and the
 * loader through shared pointers because the container may go during the wait.
 */
#include "app/lancement.h"

#include "app/router.h"
#include "core/journal.h"
#include "data/chargement/travaux_reels.h"
#include "data/etat/entrees.h"

namespace quelso {

const Changeable<int> etatDuChargementVersionProvider{"etatDuChargementVersionProvider", 0};

const Fournisseur<LancementDuChargement> lancementProvider{
    "lancementProvider", [](Creation &c) {
        Conteneur &conteneur = c.conteneur();
        auto lancement = std::make_shared<LancementDuChargement>();
        lancement->travaux = c.lire(fabriqueDesTravauxProvider)(conteneur);
        lancement->chargeur = std::make_shared<ChargeurDuLancement>(c.lire(reglesDAttenteProvider), *lancement->travaux);
        QObject::connect(lancement->chargeur.get(), &ChargeurDuLancement::etatChange, [&conteneur] {
            if (!conteneur.estDispose())
                conteneur.monter(etatDuChargementVersionProvider);
        });
        // The flag goes up before the loader is disposed of, so a coroutine that resumes during or
        // after dispose() already finds it true.
        c.aLaDisposition([lancement] {
            *lancement->conteneurDispose = true;
            lancement->chargeur->dispose();
        });
        return lancement;
    }};

bool lancementARealiser(Conteneur &conteneur)
{
    if (conteneur.estDispose() || conteneur.lire(chargementTermineProvider))
        return false;
    // existe() comes first: reading the provider would create the loader just to answer the
    // question.
    if (conteneur.existe(lancementProvider) && conteneur.lire(lancementProvider).demarre)
        return false;
    return !conteneur.lire(repoProvider).sources().empty();
}

QCoro::Task<> deroulerLeLancement(Conteneur &conteneur, std::function<bool()> pageMontee)
{
    std::shared_ptr<TravauxDuLancement> travaux;
    std::shared_ptr<ChargeurDuLancement> chargeur;
    std::shared_ptr<bool> dispose;
    LancementDuChargement *lancement = nullptr;
    try {
        if (!lancementARealiser(conteneur))
            co_return;
        lancement = &conteneur.lire(lancementProvider);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("chargement: lancement impossible (%1)").arg(QString::fromUtf8(e.what())), true);
        co_return;
    }
    // Set before the first wait, so a second call made meanwhile stops at lancementARealiser.
    lancement->demarre = true;
    // The work and the loader stay alive here until the end, even past the container.
    travaux = lancement->travaux;
    chargeur = lancement->chargeur;
    dispose = lancement->conteneurDispose;
    auto course = chargeur->lancer();
    co_await course;
    // `lancement` points into the container, so the shared flag is tested before that pointer is
    // used again.
    if (*dispose)
        co_return;
    lancement->fini = true;
    if (!pageMontee())
        co_return;
    if (const std::optional<qint64> source = chargeur->sourceAReparer()) {
        TorvRouteur::instance()->go(QStringLiteral("/onboarding?edit=%1&motif=adresse").arg(*source));
        co_return;
    }
    conteneur.poser(chargementTermineProvider, true);
    TorvRouteur::instance()->go(QStringLiteral("/profiles"));
}

} // namespace quelso
