/*
 * Builds, keeps and hands out the home page snapshot, held in one CacheAccueil shared through its
 * provider. A snapshot is tied to a text fingerprint of version counters, profile and time of day;
 * pre-warming asks the background executor for one and stores it under the fingerprint read before
 * the request, and construireAccueil compares fingerprints to choose between the waiting snapshot,
 * the current one and a rebuild. The coroutines give up the thread while they wait, so those that
 * store a result first check that the container still lives and read the cache again.
 */
#include "data/accueil/cache_accueil.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "data/etat/entrees.h"
#include "data/memoires/heros.h"

#include <QCoroFuture>
#include <QSet>

namespace quelso {

namespace {

QString nomDuMoment(MomentDuJour moment)
{
    switch (moment) {
    case MomentDuJour::matin:
        return QStringLiteral("matin");
    case MomentDuJour::journee:
        return QStringLiteral("journee");
    case MomentDuJour::soir:
        return QStringLiteral("soir");
    case MomentDuJour::nuit:
        break;
    }
    return QStringLiteral("nuit");
}

// The kids flag a request for that profile's snapshot is computed with; the
// repository's own without a profile.
std::optional<bool> enfantDe(const std::optional<Profile> &profile)
{
    return profile ? std::optional(profile->isKids) : std::nullopt;
}

// The profile and fingerprint are taken by value because the coroutine's frame must own them
// across the wait.
QCoro::Task<> prechaufferVraiment(Conteneur &lire, std::optional<Profile> profile, QString empreinteDuDebut)
{
    const Chrono chrono;
    // Computed for that profile's kids flag: it may not be active yet.
    QFuture<std::optional<HomeData>> reponse = lire.lire(executeurDeFondProvider)
                                                   .demander(DemandeAccueil{.profile = profile},
                                                             contexteDeFond(lire.lire(repoProvider),
                                                                            lire.lire(catalogVersionProvider),
                                                                            enfantDe(profile)));
    std::optional<HomeData> donnees = co_await reponse;
    if (lire.estDispose())
        co_return;
    if (!donnees) {
        torvJournal(QStringLiteral("accueil: prechauffage sans reponse de l isolat"));
        co_return;
    }
    torvJournal(QStringLiteral("accueil: construit hors du fil en ") + QString::number(chrono.ecouleMs())
                + QStringLiteral("ms"));
    CacheAccueil &cache = lire.lire(cacheAccueilProvider);
    cache.donnees = std::make_shared<HomeData>(std::move(*donnees));
    cache.rafraichiA = maintenantLocal();
    // The fingerprint from before the request: if a version moved during the computation, the
    // stored one no longer matches and the next comparison sees the snapshot as out of date.
    cache.empreinte = std::move(empreinteDuDebut);
}

} // namespace

const Fournisseur<CacheAccueil> cacheAccueilProvider{"cacheAccueilProvider", [](Creation &) {
                                                         auto cache = std::make_shared<CacheAccueil>();
                                                         cache->rafraichiA = maintenantLocal();
                                                         return cache;
                                                     }};

// The text order differs from the parameter order, and montrable relies on positions: catalogue
// 12, filter 3, preferences 5, profile 7 and viewing 9 in the morning give "12|3|7|5|9|matin". The
// time of day is read at each call, so a fingerprint can change with no version moving.
QString empreinte(int catalogue, int filtre, int preferences, const std::optional<Profile> &profile, int visionnage)
{
    return QStringList{QString::number(catalogue),
                       QString::number(filtre),
                       profile ? QString::number(profile->id) : QStringLiteral("null"),
                       QString::number(preferences),
                       QString::number(visionnage),
                       nomDuMoment(momentDuJour(maintenantLocal().toSecsSinceEpoch()))}
        .join(u'|');
}

QString empreinteAccueilPour(Conteneur &lire, const std::optional<Profile> &profile)
{
    return empreinte(lire.lire(catalogVersionProvider), lire.lire(filtreVersionProvider),
                     lire.lire(prefsVersionProvider), profile, lire.lire(watchVersionProvider));
}

bool montrable(const std::optional<QString> &ancienne, const QString &nouvelle)
{
    if (!ancienne)
        return false;
    // Fields 1 and 2 are the filter version and the profile id. "12|3|7|5|9|matin" may stand in
    // for "13|3|7|6|9|soir", but not once the profile becomes 8, which keeps one profile's content
    // from showing under another.
    const QStringList a = ancienne->split(u'|');
    const QStringList b = nouvelle.split(u'|');
    return a.size() == 6 && b.size() == 6 && a[1] == b[1] && a[2] == b[2];
}

void HomeData::reprendreDirectSi(const HomeData *ancien, const std::optional<QString> &ancienneEmpreinte,
                                 const QString &nouvelle)
{
    // Without an old fingerprint montrable is false, so nothing is taken over from a snapshot of
    // unknown origin.
    if (ancien && ancien->directPret && montrable(ancienneEmpreinte, nouvelle))
        reprendreDirect(*ancien);
}

QCoro::Task<> prechaufferAccueilPour(Conteneur &lire, std::optional<Profile> profile)
{
    CacheAccueil &cache = lire.lire(cacheAccueilProvider);
    const QString voulue = empreinteAccueilPour(lire, profile);
    if (cache.donnees && cache.empreinte == voulue)
        co_return;
    if (cache.enCours && cache.empreinteEnCours == voulue) {
        torvJournal(QStringLiteral("accueil: prechauffage deja en cours, on attend"));
        // A copy, because the run being waited for resets cache.enCours before it fires the
        // trigger. The waiter returns when that run ends, even if it stored nothing;
        // accueilDejaPret gives the outcome.
        const Declencheur enCours = *cache.enCours;
        co_await enCours;
        co_return;
    }
    const Declencheur fin;
    // Set before the first co_await, so that a second call for the same fingerprint joins this run
    // instead of starting another.
    cache.enCours = fin;
    cache.empreinteEnCours = voulue;
    // Whatever happens, the waiters that joined are released, and the
    // in-flight pair is cleared unless a pre-warm for another fingerprint
    // has taken it meanwhile.
    struct Garde {
        Conteneur &lire;
        Declencheur fin;
        ~Garde()
        {
            if (!lire.estDispose()) {
                CacheAccueil &c = lire.lire(cacheAccueilProvider);
                if (c.enCours && *c.enCours == fin) {
                    c.enCours.reset();
                    c.empreinteEnCours.reset();
                }
            }
            // Outside the test, so that waiters are released even when the container is disposed.
            fin.declencher();
        }
    } garde{lire, fin};
    auto travail = prechaufferVraiment(lire, std::move(profile), voulue);
    co_await travail;
}

QCoro::Task<> prechaufferAccueil(Conteneur &lire)
{
    const std::optional<Profile> actif = lire.lire(activeProfileProvider);
    if (!actif)
        co_return;
    auto travail = prechaufferAccueilPour(lire, actif);
    co_await travail;
}

bool accueilDejaPret(Conteneur &lire, const std::optional<Profile> &profile)
{
    const CacheAccueil &cache = lire.lire(cacheAccueilProvider);
    return cache.donnees && cache.empreinte == empreinteAccueilPour(lire, profile);
}

QStringList imagesDeLAccueil(Conteneur &lire)
{
    CacheAccueil &cache = lire.lire(cacheAccueilProvider);
    QStringList adresses;
    if (!cache.donnees)
        return adresses;
    HomeData &d = *cache.donnees;
    QSet<QString> vues;
    // Keeps the first occurrence of an address, so the list follows the order of the blocks below:
    // heros, nouveautes, then resume.
    const auto ajouter = [&](const std::optional<QString> &adresse) {
        if (adresse && !adresse->isEmpty() && !vues.contains(*adresse)) {
            vues.insert(*adresse);
            adresses << *adresse;
        }
    };
    const auto fondDuFilm = [&](const QString &groupKey) {
        const std::optional<TmdbInfo> fiche = d.info(QStringLiteral("movie"), groupKey);
        return fiche ? tmdbImageUrl(fiche->backdrop, u"w1280") : std::nullopt;
    };
    for (const HeroAccueil &h : d.heros) {
        std::optional<QString> fond = h.tmdb ? tmdbImageUrl(h.tmdb->backdrop, u"w1280") : std::nullopt;
        // A hero without a usable TMDB backdrop falls back on the backdrop of its series.
        ajouter(fond ? fond : h.series.backdrop);
        if (h.tmdb)
            ajouter(tmdbImageUrl(h.tmdb->logo, u"w500"));
    }
    constexpr size_t kPremieres = 6;
    if (d.railNouveautes) {
        for (size_t i = 0; i < std::min(kPremieres, d.nouveautes.size()); ++i)
            ajouter(fondDuFilm(d.nouveautes[i].groupKey));
    }
    if (d.railResume) {
        for (size_t i = 0; i < std::min(kPremieres, d.resume.size()); ++i) {
            const std::optional<VodItem> &film = d.resume[i].vod;
            // An entry without a film still uses up one of the six places.
            if (!film)
                continue;
            const std::optional<QString> fond = fondDuFilm(film->groupKey);
            ajouter(fond ? fond : film->icon);
        }
    }
    return adresses;
}

// Returns copies, at most kEnrichissementsMax from the front, so the list survives a replacement
// of the snapshot.
std::vector<OeuvreAEnrichir> enrichissementsDeLAccueil(Conteneur &lire)
{
    const CacheAccueil &cache = lire.lire(cacheAccueilProvider);
    if (!cache.donnees)
        return {};
    const std::vector<OeuvreAEnrichir> &tous = cache.donnees->aEnrichir;
    const auto n = std::min(tous.size(), static_cast<size_t>(kEnrichissementsMax));
    return {tous.begin(), tous.begin() + static_cast<std::ptrdiff_t>(n)};
}

QCoro::Task<> rafraichirVisuelsDeLAccueil(Conteneur &lire)
{
    const CacheAccueil &cache = lire.lire(cacheAccueilProvider);
    if (!cache.donnees || !cache.empreinte)
        co_return;
    // Holding the pointer keeps the old snapshot alive during the wait, so the comparison below
    // cannot mistake a new object at a reused address for it.
    const std::shared_ptr<HomeData> avant = cache.donnees;
    const QString empreinteAvant = *cache.empreinte;
    QFuture<std::optional<HomeData>> reponse =
        lire.lire(executeurDeFondProvider)
            .demander(DemandeAccueil{.profile = avant->profile, .cleDeFile = QStringLiteral("accueil.visuels")},
                      contexteDeFond(lire.lire(repoProvider), lire.lire(catalogVersionProvider),
                                     enfantDe(avant->profile)));
    std::optional<HomeData> neuves = co_await reponse;
    if (!neuves || lire.estDispose())
        co_return;
    CacheAccueil &apres = lire.lire(cacheAccueilProvider);
    // Never over a newer snapshot or one of another fingerprint.
    if (apres.donnees != avant || apres.empreinte != empreinteAvant)
        co_return;
    auto donnees = std::make_shared<HomeData>(std::move(*neuves));
    if (avant->directPret)
        donnees->reprendreDirect(*avant);
    // The fingerprint and rafraichiA stay as they were: only the content is renewed.
    apres.donnees = std::move(donnees);
}

std::shared_ptr<HomeData> construireAccueil(CacheAccueil &cache,
                                            const std::function<void(const QString &)> &reconstruire, bool horsDeVue,
                                            const QString &empreinte)
{
    if (cache.prochain && cache.empreinteProchain == empreinte) {
        // Must come before the two assignments below, which overwrite the old snapshot and
        // fingerprint it reads.
        cache.prochain->reprendreDirectSi(cache.donnees.get(), cache.empreinte, empreinte);
        cache.donnees = std::move(cache.prochain);
        cache.empreinte = empreinte;
        cache.prochain.reset();
        cache.empreinteProchain.reset();
        return cache.donnees;
    }
    if (cache.donnees && cache.empreinte == empreinte)
        return cache.donnees;
    // Handed back during the rebuild when, say, only the catalogue version moved; null after a
    // change of filter or profile.
    std::shared_ptr<HomeData> garde = cache.donnees && montrable(cache.empreinte, empreinte) ? cache.donnees : nullptr;
    // Out of view no rebuild is requested, so a later call has to ask for it.
    if (!horsDeVue && reconstruire)
        reconstruire(empreinte);
    return garde;
}

} // namespace quelso
