#include "app/lancement.h"

#include "app/router.h"
#include "core/journal.h"
#include "data/chargement/travaux_reels.h"
#include "data/etat/entrees.h"

namespace quelso {

namespace {

QCoro::Task<> derouler(std::shared_ptr<LancementDuChargement> lancement, Conteneur *conteneur)
{
    auto course = lancement->chargeur->lancer();
    co_await course;
    lancement->fini = true;
    if (conteneur->estDispose())
        co_return;
    if (const std::optional<qint64> source = lancement->chargeur->sourceAReparer()) {
        TorvRouteur::instance()->go(QStringLiteral("/onboarding?edit=%1&motif=adresse").arg(*source));
        co_return;
    }
    conteneur->poser(chargementTermineProvider, true);
    TorvRouteur::instance()->go(QStringLiteral("/profiles"));
}

} // namespace

const Changeable<int> etatDuChargementVersionProvider{"etatDuChargementVersionProvider", 0};

const Fournisseur<LancementDuChargement> lancementProvider{
    "lancementProvider", [](Creation &c) {
        Conteneur &conteneur = c.conteneur();
        auto lancement = std::make_shared<LancementDuChargement>();
        lancement->travaux = c.lire(fabriqueDesTravauxProvider)(conteneur);
        lancement->chargeur = std::make_unique<ChargeurDuLancement>(c.lire(reglesDAttenteProvider), *lancement->travaux);
        QObject::connect(lancement->chargeur.get(), &ChargeurDuLancement::etatChange, [&conteneur] {
            if (!conteneur.estDispose())
                conteneur.monter(etatDuChargementVersionProvider);
        });
        c.aLaDisposition([lancement] { lancement->chargeur->dispose(); });
        // The task holds the launch until its end, after the container too.
        auto course = derouler(lancement, &conteneur);
        Q_UNUSED(course);
        return lancement;
    }};

void demarrerLeLancementSiBesoin(Conteneur &conteneur)
{
    if (conteneur.estDispose() || conteneur.existe(lancementProvider) || conteneur.lire(chargementTermineProvider))
        return;
    if (conteneur.lire(repoProvider).sources().empty())
        return;
    try {
        conteneur.lire(lancementProvider);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("chargement: lancement impossible (%1)").arg(QString::fromUtf8(e.what())), true);
    }
}

} // namespace quelso
