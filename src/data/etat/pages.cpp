/*
 * Precomputes the films and series pages on a worker and judges whether a stored pair still fits
 * the current state. chaufferLesPages notes the versions, sends a DemandeChauffePages to the
 * background executor, and stores both pages under one fingerprint if the catalogue and the filter
 * held still meanwhile. The worker reaches the computation through a replaceable function guarded
 * by a mutex. Fingerprints are text split on "|", so the field order written by empreintePage is
 * the one that empreinteMontrable and remplacementDiffere index.
 */
#include "data/etat/pages.h"

#include "core/horloge.h"
#include "core/journal.h"

#include <QCoroFuture>

#include <mutex>

namespace quelso {

namespace {

std::mutex &verrouDuCalcul()
{
    static std::mutex verrou;
    return verrou;
}

// Reached only with verrouDuCalcul held: a std::function must not be assigned while another thread
// copies it.
CalculDesPages &calculInstalle()
{
    static CalculDesPages calcul = calculerLesPages;
    return calcul;
}

// Every version v with ancienne < v <= nouvelle was raised by background work.
bool montesDeFond(const QString &ancienne, const QString &nouvelle, const QSet<int> &deFond)
{
    bool okAncienne = false;
    bool okNouvelle = false;
    const int o = ancienne.toInt(&okAncienne);
    const int n = nouvelle.toInt(&okNouvelle);
    // A field that is not a number, or a version that went down, counts as a change not made by
    // the background.
    if (!okAncienne || !okNouvelle || n < o)
        return false;
    // Going from 7 to 9 needs both 8 and 9 in the set; equal versions pass with nothing to check.
    for (int v = o + 1; v <= n; ++v) {
        if (!deFond.contains(v))
            return false;
    }
    return true;
}

} // namespace

std::optional<PagesCalculees> calculerLesPages(EnvironnementDeFond &env, qint64 profil,
                                               std::optional<int> expiration)
{
    const Chrono chrono;
    DonneesPageFilms films = calculerPageFilms(env, expiration, profil);
    DonneesPageSeries series = calculerPageSeries(env, expiration, profil);
    const int rangees = env.repo.viderLeCarnet();
    QString ligne = QStringLiteral("films/series: pages calculees HORS DU FIL en ") + QString::number(chrono.ecouleMs())
                    + QStringLiteral("ms");
    if (rangees > 0)
        ligne += QStringLiteral(", memoire des rangees : ") + QString::number(rangees)
                 + QStringLiteral(" entrees rangees");
    torvJournal(ligne);
    return PagesCalculees{std::move(films), std::move(series)};
}

void installerCalculDesPages(CalculDesPages calcul)
{
    const std::lock_guard garde(verrouDuCalcul());
    calculInstalle() = std::move(calcul);
}

std::optional<PagesCalculees> DemandeChauffePages::executer(EnvironnementDeFond &env) const
{
    // The function is copied under the lock and called outside it, so a long computation does not
    // hold up installerCalculDesPages.
    CalculDesPages calcul;
    {
        const std::lock_guard garde(verrouDuCalcul());
        calcul = calculInstalle();
    }
    if (!calcul)
        return std::nullopt;
    return calcul(env, profil, expiration);
}

const Fournisseur<MemoirePages> memoirePagesProvider{"memoirePagesProvider",
                                                     [](Creation &) { return std::make_shared<MemoirePages>(); }};

QString empreintePage(int catalogue, std::optional<int> expiration, int filtre, std::optional<qint64> profil,
                      int visionnage)
{
    // Catalogue 12, filter 3, profile 7, no expiry and watch 40 give "12|3|7|null|40"; the
    // parameters come in another order than the fields.
    return QStringList{QString::number(catalogue), QString::number(filtre), texteOuNull(profil),
                       expiration ? QString::number(*expiration) : QStringLiteral("null"),
                       QString::number(visionnage)}
        .join(u'|');
}

std::optional<int> expirationDeReprise(Conteneur &lire)
{
    const int jours = lire.lire(prefsProvider).resumeExpiryDays();
    if (jours == 0)
        return std::nullopt;
    return jours;
}

QString empreintePagesPour(Conteneur &lire, std::optional<qint64> profil)
{
    return empreintePage(lire.lire(catalogVersionProvider), expirationDeReprise(lire), lire.lire(filtreVersionProvider),
                         profil, lire.lire(watchVersionProvider));
}

bool pagesPretes(Conteneur &lire, const Profile &profil)
{
    const MemoirePages &memoire = lire.lire(memoirePagesProvider);
    if (!memoire.pageFilms || !memoire.pageSeries)
        return false;
    const QString courante = empreintePagesPour(lire, profil.id);
    return memoire.empreinteFilms == courante && memoire.empreinteSeries == courante;
}

// The container is read again after the wait, so it must outlive the task; the profile is the
// coroutine's own copy.
QCoro::Task<bool> chaufferLesPages(Conteneur &lire, Profile profil)
{
    if (pagesPretes(lire, profil))
        co_return true;
    // Everything that names the request is read before the wait, so the pages are stored under the
    // state they were asked for.
    const std::optional<int> expiration = expirationDeReprise(lire);
    const int c0 = lire.lire(catalogVersionProvider);
    const int f0 = lire.lire(filtreVersionProvider);
    const QString empreinte = empreintePagesPour(lire, profil.id);
    const Chrono chrono;
    // Computed for that profile's kids flag, whichever profile is active.
    QFuture<std::optional<std::optional<PagesCalculees>>> reponse =
        lire.lire(executeurDeFondProvider)
            .demander(DemandeChauffePages{.profil = profil.id, .expiration = expiration},
                      contexteDeFond(lire.lire(repoProvider), c0, profil.isKids));
    // The outer optional is the executor's answer, the inner one the computation's; if either is
    // empty the memory stays as it was.
    const std::optional<std::optional<PagesCalculees>> pages = co_await reponse;
    if (!pages || !*pages) {
        torvJournal(QStringLiteral("films/series: pre-calcul impossible (isolat de fond)"));
        co_return false;
    }
    bool rangees = false;
    // Only the catalogue and the filter are compared again. If the watch version moved, the pages
    // are still stored under the older fingerprint, which pagesPretes refuses but
    // empreinteMontrable accepts.
    if (lire.lire(catalogVersionProvider) == c0 && lire.lire(filtreVersionProvider) == f0) {
        MemoirePages &memoire = lire.lire(memoirePagesProvider);
        memoire.pageFilms = std::move((*pages)->first);
        memoire.pageSeries = std::move((*pages)->second);
        memoire.empreinteFilms = empreinte;
        memoire.empreinteSeries = empreinte;
        rangees = true;
    }
    torvJournal(QStringLiteral("films/series: rangees pre-calculees hors du fil, %1ms au total").arg(chrono.ecouleMs()));
    co_return rangees;
}

bool empreinteMontrable(const std::optional<QString> &stockee, const QString &courante)
{
    if (!stockee)
        return false;
    // Field 1 is the filter and field 2 the profile: "12|3|7|null|40" may be shown for
    // "15|3|7|30|44", not for "12|4|7|null|40".
    const QStringList a = stockee->split(u'|');
    const QStringList b = courante.split(u'|');
    return a.size() == 5 && b.size() == 5 && a[1] == b[1] && a[2] == b[2];
}

bool remplacementDiffere(const OrigineDesVersions &origines, const std::optional<QString> &montree,
                         const QString &suivante)
{
    if (!montree || *montree == suivante)
        return false;
    const QStringList a = montree->split(u'|');
    const QStringList b = suivante.split(u'|');
    if (a.size() != b.size() || (a.size() != 5 && a.size() != 6))
        return false;
    for (int i = 1; i <= 3; ++i) {
        if (a[i] != b[i])
            return false;
    }
    // From "12|3|7|null|40" to "14|3|7|null|41", catalogue versions 13 and 14 and watch version 41
    // must all come from background work. A sixth field is accepted but not compared.
    return montesDeFond(a[0], b[0], origines.catalogue) && montesDeFond(a[4], b[4], origines.visionnage);
}

QString regardDuDirect(int filtre, std::optional<qint64> profil)
{
    return texteOuNull(profil) + u'|' + QString::number(filtre);
}

QCoro::Task<IssueDeLecture> chargeDeLEpisodeDepuis(Conteneur &lire, SeriesItem serie, Episode episode,
                                                   std::optional<qint64> profil)
{
    ExecuteurDeFond &geste = lire.lire(lecteurDeGesteProvider);
    ContexteDeFond contexte = contexteDeFond(lire.lire(repoProvider), lire.lire(catalogVersionProvider));
    // Named before it is awaited: GCC 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<IssueDeLecture> envoi =
        chargeDeLEpisode(geste, std::move(contexte), std::move(serie), std::move(episode), profil);
    co_return co_await std::move(envoi);
}

} // namespace quelso
