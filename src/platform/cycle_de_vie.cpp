#include "platform/cycle_de_vie.h"

#include <vector>

namespace quelso {

QString motDeLEtat(EtatDeCycle etat)
{
    switch (etat) {
    case EtatDeCycle::detache: return QStringLiteral("detachee");
    case EtatDeCycle::repris: return QStringLiteral("active");
    case EtatDeCycle::inactif: return QStringLiteral("inactive");
    case EtatDeCycle::cache: return QStringLiteral("cachee");
    case EtatDeCycle::enPause: return QStringLiteral("reduite");
    }
    return QStringLiteral("active");
}

namespace {
CycleDeVie *g_cycle = nullptr;
} // namespace

CycleDeVie *cycleDeVieCourant() { return g_cycle; }

void poserCycleDeVie(CycleDeVie *cycle) { g_cycle = cycle; }

bool estCache(EtatDeCycle etat) { return etat == EtatDeCycle::cache || etat == EtatDeCycle::enPause; }

quint64 CycleDeVie::ecouter(EcouteurDeCycle ecouteur)
{
    ecouteurs_.emplace(++dernier_, std::move(ecouteur));
    return dernier_;
}

void CycleDeVie::oublier(quint64 numero) { ecouteurs_.erase(numero); }

void CycleDeVie::changer(EtatDeCycle etat)
{
    if (etat == etat_)
        return;
    const EtatDeCycle avant = std::exchange(etat_, etat);
    const bool visibleAvant = !estCache(avant) && avant != EtatDeCycle::detache;
    const bool visibleApres = !estCache(etat) && etat != EtatDeCycle::detache;
    // A listener may stop listening, or another start, while they are told.
    const auto ecouteurs = ecouteurs_;
    for (const auto &[numero, e] : ecouteurs) {
        if (!ecouteurs_.count(numero))
            continue;
        auto appeler = [](const std::function<void()> &f) {
            if (f)
                f();
        };
        if (etat == EtatDeCycle::detache) {
            appeler(e.surDetache);
        } else {
            if (avant == EtatDeCycle::enPause)
                appeler(e.surRedemarrage);
            if (estCache(avant) && visibleApres)
                appeler(e.surMontre);
            if (visibleAvant && estCache(etat))
                appeler(e.surCache);
            if (etat == EtatDeCycle::enPause)
                appeler(e.surPause);
            if (etat == EtatDeCycle::inactif && avant == EtatDeCycle::repris)
                appeler(e.surInactif);
            if (etat == EtatDeCycle::repris)
                appeler(e.surReprise);
        }
        if (e.surEtat)
            e.surEtat(etat);
    }
}

QCoro::Task<> CycleDeVie::demanderLaSortie(std::function<void()> sortir)
{
    if (sortieDemandee_)
        co_return;
    sortieDemandee_ = true;
    std::vector<std::function<QCoro::Task<>()>> travaux;
    for (const auto &[numero, e] : ecouteurs_)
        if (e.surDemandeDeSortie)
            travaux.push_back(e.surDemandeDeSortie);
    for (const auto &travail : travaux) {
        try {
            QCoro::Task<> tache = travail();
            co_await tache;
        } catch (...) {
            // One failing exit work never keeps the application from exiting.
        }
    }
    if (sortir)
        sortir();
}

QCoro::Task<> CycleDeVieFactice::simulerDemandeDeSortie()
{
    QCoro::Task<> sortie = demanderLaSortie([this] {
        sorti = true;
        changer(EtatDeCycle::detache);
    });
    co_await sortie;
}

} // namespace quelso
