#pragma once
// The home cache: one per container, for the whole run, holding the last home
// snapshot under a fingerprint of everything it depends on, so that the home
// screen shows at once when the launch or the profile gate prepared it. The
// pre-warm functions fill it ahead of time through "torv-fond"; none of them
// touches the interface thread's database.
//
// Interface thread only. Every function takes the container it reads the
// counters from (without subscribing to them).
#include "core/minuteries.h"
#include "data/accueil/donnees_accueil.h"
#include "data/etat/conteneur.h"
#include "data/metadata/oeuvre_a_enrichir.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelso {

struct CacheAccueil {
    // Shared handles: "the same snapshot" is the same object.
    std::shared_ptr<HomeData> donnees;
    std::optional<QString> empreinte;
    // The last posters version the home page saw.
    int versionAffiches = -1;
    // When the television rail of `donnees` was last computed in full (or a
    // pre-warm stored it).
    QDateTime rafraichiA;
    // The pre-warm in flight: fired when it ends, whatever its outcome.
    std::optional<Declencheur> enCours;
    std::optional<QString> empreinteEnCours;
    // Built ahead for the next arrival on the page.
    std::shared_ptr<HomeData> prochain;
    std::optional<QString> empreinteProchain;
};
extern const Fournisseur<CacheAccueil> cacheAccueilProvider;

// Titles handed to the metadata worker at most.
inline constexpr qsizetype kEnrichissementsMax = 60;

// "catalogue|filter|profile|preferences|watch|moment": the moment of the day
// of now ("matin", "journee", "soir", "nuit"), "null" without a profile. The
// preferences version comes before the profile here, not in the text.
QString empreinte(int catalogue, int filtre, int preferences, const std::optional<Profile> &profile, int visionnage);
// The fingerprint of now for a profile, from the container's counters.
QString empreinteAccueilPour(Conteneur &lire, const std::optional<Profile> &profile);
// A snapshot built under `ancienne` may be shown, while a new one is built,
// where `nouvelle` applies: same filter and same profile.
bool montrable(const std::optional<QString> &ancienne, const QString &nouvelle);

// Builds, or joins the build of, the snapshot of that profile. A worker that
// answers nothing leaves the cache as it was (logged); any other failure
// passes on to the caller.
QCoro::Task<> prechaufferAccueilPour(Conteneur &lire, std::optional<Profile> profile);
// The same for the active profile; nothing without one.
QCoro::Task<> prechaufferAccueil(Conteneur &lire);
// The cache holds a snapshot for that profile and the counters of now.
bool accueilDejaPret(Conteneur &lire, const std::optional<Profile> &profile);
// The picture addresses the cached snapshot will show first, each once.
QStringList imagesDeLAccueil(Conteneur &lire);
// The first 60 titles of the cached snapshot to enrich.
std::vector<OeuvreAEnrichir> enrichissementsDeLAccueil(Conteneur &lire);
// Builds the cached snapshot again for its own profile and fingerprint, so
// that metadata and pictures written since are seen; dropped when the cache
// moved on meanwhile.
QCoro::Task<> rafraichirVisuelsDeLAccueil(Conteneur &lire);
// The snapshot the home page shows for `empreinte`: the one built ahead for
// it, or the cached one when current; else the cached one while `montrable`
// (or nothing) and, unless the page is out of view, `reconstruire` is asked.
std::shared_ptr<HomeData> construireAccueil(CacheAccueil &cache,
                                            const std::function<void(const QString &)> &reconstruire, bool horsDeVue,
                                            const QString &empreinte);

} // namespace quelso
