#include "app/porte_des_profils.h"

#include "app/conteneur_de_l_application.h"
#include "app/garde_parentale.h"
#include "app/router.h"
#include "core/journal.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "l10n/localisation.h"

#include <QQuickItem>

#include <atomic>

namespace quelso {

namespace {

std::atomic_bool g_profilEntre{false};

Conteneur *conteneurVivant()
{
    Conteneur *c = conteneurCourant();
    return c && !c->estDispose() ? c : nullptr;
}

} // namespace

bool profilEntre()
{
    return g_profilEntre.load();
}

void definirProfilEntre(bool entre)
{
    g_profilEntre.store(entre);
}

QCoro::Task<bool> entrerDansLeProfil(qint64 id, QPointer<QQuickItem> contexte)
{
    Conteneur *c = conteneurVivant();
    if (!c)
        co_return false;
    const std::vector<Profile> tous = c->lire(repoProvider).profiles();
    std::optional<Profile> cible;
    for (const Profile &p : tous)
        if (p.id == id)
            cible = p;
    if (!cible)
        co_return false;
    const QStringList codes = codesExiges(GesteProtege::entrer, tous, c->lire(activeProfileProvider), cible);
    auto preuve = prouverCode(codes, contexte, L10n::of().parentalCodeTitle());
    if (!co_await preuve)
        co_return false;
    c = conteneurVivant();
    if (!c)
        co_return false;
    c->lire(repoProvider).setActiveProfile(id);
    c->poser(activeProfileProvider, cible);
    definirProfilEntre(true);
    if (contexte)
        TorvRouteur::instance()->go(QStringLiteral("/"));
    co_return true;
}

PorteDesProfils::PorteDesProfils(QObject *parent)
    : QObject(parent)
{
}

QVariantList PorteDesProfils::profils() const
{
    QVariantList liste;
    Conteneur *c = conteneurVivant();
    if (!c)
        return liste;
    for (const Profile &p : c->lire(repoProvider).profiles())
        liste.append(QVariantMap{{QStringLiteral("id"), p.id},
                                 {QStringLiteral("nom"), p.name},
                                 {QStringLiteral("avatar"), p.avatar},
                                 {QStringLiteral("verrouille"), p.pin && !p.pin->isEmpty()}});
    return liste;
}

void PorteDesProfils::entrer(qint64 id, QQuickItem *contexte)
{
    // Runs on by itself until the proof answers.
    auto tache = entrerDansLeProfil(id, contexte);
}

} // namespace quelso
