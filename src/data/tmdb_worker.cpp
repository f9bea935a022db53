/*
 * Runs two groups of coroutine lanes that fetch records through the container's `TmdbClient`: a
 * foreground group fed by the screens, and a backfill group that works through a list and reviews
 * stored posters. `ensure` deposits works, `_testerLesDepots` drops those already cached, and
 * `_pump` starts the lanes that empty `fileDuFront_`; `exigerLesDetails` pushes straight to that
 * queue. Both groups gather changed keys in the one set `vague_`, published as a wave once the
 * client's writes are done. The shared state has no lock because lanes switch only at a
 * `co_await`, which is why `clos_` is read again after waits.
 */
#include "data/tmdb_worker.h"

#include "core/attente_bornee.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/etat/conteneur.h"
#include "data/fond/demandes_kv.h"
#include "data/fond/executeur_de_fond.h"
#include "data/metadata/demandes_tmdb.h"
#include "data/metadata/service_injoignable.h"
#include "data/metadata/tmdb_client.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QMap>

namespace quelso {

namespace {

// The error as the trace shows it: its type name, ": " and its text cut short.
QString erreurCourte(const std::exception &e)
{
    return typeDeLErreur(e) + QStringLiteral(": ") + texteDeLErreur(e).left(TmdbWorker::kLongueurDErreur);
}

// Local time, ISO 8601 without zone, with milliseconds.
QString instantDeTrace()
{
    return maintenantLocal().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

} // namespace

TmdbWorker::TmdbWorker(Conteneur &conteneur, RythmeDuTravailleur rythme) : conteneur_(conteneur), rythme_(rythme) {}

// The lanes hold a `shared_ptr` to the worker, so this cannot run while one of them is suspended.
TmdbWorker::~TmdbWorker() = default;

// ---- Entry points --------------------------------------------------------------------

void TmdbWorker::ensure(const std::vector<OeuvreAEnrichir> &oeuvres)
{
    // Per item type, in the order the types first appear.
    QList<QString> types;
    QHash<QString, QList<OeuvreAEnrichir>> parType;
    for (const OeuvreAEnrichir &oeuvre : oeuvres) {
        const QString cle = oeuvre.cle();
        // A key stays in `clesVues_` after a success, a cache hit or an answer without a record,
        // so the work is skipped from then on. The failure paths remove it, which lets a later
        // call deposit the work again.
        if (clesVues_.contains(cle))
            continue;
        clesVues_.insert(cle);
        if (!parType.contains(oeuvre.itemType))
            types.append(oeuvre.itemType);
        parType[oeuvre.itemType].append(oeuvre);
    }
    if (types.isEmpty())
        return;
    QList<OeuvreAEnrichir> nouvelles;
    for (const QString &type : types)
        nouvelles += parType.value(type);
    // The latest call is tested and enriched first.
    depots_ = nouvelles + depots_;
    // Not awaited: the coroutine runs up to its first wait and keeps the worker alive through its
    // argument. If a test is already under way this call returns at once, and the running loop
    // picks up the new deposits on its next turn.
    _testerLesDepots(shared_from_this());
}

// Skips the cache test and does not look at `clesVues_`, so a work already fetched without its
// details is queued again. A key is accepted once in the worker's life. Works are pushed one by
// one at the head, so the last one given is fetched first: [A, B] on a queue holding C gives B, A,
// C.
void TmdbWorker::exigerLesDetails(const std::vector<OeuvreAEnrichir> &oeuvres)
{
    bool misEnFile = false;
    for (const OeuvreAEnrichir &oeuvre : oeuvres) {
        const QString cle = oeuvre.cle();
        if (detailsExiges_.contains(cle))
            continue;
        detailsExiges_.insert(cle);
        detailsAFaire_.insert(cle);
        fileDuFront_.push_front(oeuvre);
        misEnFile = true;
    }
    if (misEnFile)
        _pump();
}

void TmdbWorker::startBackfill()
{
    if (fondLance_ || clos_)
        return;
    // Set before the lanes start and not reset, so a second call adds no lanes.
    fondLance_ = true;
    for (int voie = 0; voie < kVoiesDuFond; ++voie) {
        ++fondsActifs_;
        _frontDeFond(shared_from_this(), voie);
    }
}

// Polls until the foreground has nothing deposited, under test, queued or in a lane; the backfill
// is not looked at. Gives false when the time limit passes or the worker is disposed first.
QCoro::Task<bool> TmdbWorker::auRepos()
{
    // The coroutine itself only holds `this`; this copy keeps the worker alive across the pauses.
    const Garde garde = shared_from_this();
    const Chrono chrono;
    while (!clos_) {
        if (depots_.isEmpty() && !testEnCours_ && fileDuFront_.empty() && frontsActifs_ == 0)
            co_return true;
        if (chrono.ecouleMs() >= rythme_.limiteDuRepos.count())
            co_return false;
        QCoro::Task<bool> sonde = _pause(rythme_.sondeDuRepos);
        co_await sonde;
    }
    co_return false;
}

void TmdbWorker::dispose()
{
    // Raised before `arret_` fires, so a lane woken from its pause finds the worker closed and the
    // queues empty, and leaves its loop.
    clos_ = true;
    depots_.clear();
    fileDuFront_.clear();
    fileDeFond_.clear();
    fileDesVisuels_.clear();
    essaisVisuels_.clear();
    premiereVoiePrise_ = false;
    arret_.declencher();
}

// ---- Cache test and foreground -------------------------------------------------------

QCoro::Task<> TmdbWorker::_testerLesDepots([[maybe_unused]] Garde garde)
{
    if (testEnCours_)
        co_return;
    testEnCours_ = true;
    try {
        while (!depots_.isEmpty() && !clos_) {
            // Takes the whole deposit and leaves an empty list, so works deposited during the read
            // below form the next batch of this same loop.
            const QList<OeuvreAEnrichir> lot = std::exchange(depots_, {});
            QMap<QString, QStringList> cles;
            for (const OeuvreAEnrichir &oeuvre : lot)
                cles[oeuvre.itemType].append(oeuvre.groupKey);
            QCoro::Task<std::optional<QSet<QString>>> lecture = client().clesEnCacheAuFond(std::move(cles));
            const std::optional<QSet<QString>> enCache = co_await lecture;
            // `dispose` may have run during the read and emptied the queue; filling it again would
            // undo that.
            if (clos_)
                break;
            if (enCache) {
                // In batch order, ahead of what waits already.
                for (auto it = lot.crbegin(); it != lot.crend(); ++it)
                    if (!enCache->contains(it->cle()))
                        fileDuFront_.push_front(*it);
                _pump();
            } else {
                // Not answered: these works may be deposited again.
                for (const OeuvreAEnrichir &oeuvre : lot)
                    clesVues_.remove(oeuvre.cle());
            }
        }
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("tmdb: test du cache en echec (") + erreurCourte(e) + QLatin1Char(')'));
    }
    // Reached after an exception too; otherwise no later deposit would be tested.
    testEnCours_ = false;
}

void TmdbWorker::_pump()
{
    // The first pump starts the wave clock, so the first wave waits a full spacing instead of
    // leaving with the first record.
    if (!horlogeLancee_)
        relancerHorlogeDeVague();
    while (frontsActifs_ < kVoiesDuFront && !fileDuFront_.empty() && !clos_) {
        // Counted before the call, because a lane can run to its end without waiting and lower the
        // count in `_finDuFront` before the call returns.
        ++frontsActifs_;
        // Runs until it first waits: it has taken its work by then.
        _front(shared_from_this());
    }
}

QCoro::Task<> TmdbWorker::_front([[maybe_unused]] Garde garde)
{
    try {
        while (!fileDuFront_.empty() && !clos_) {
            if (serviceInjoignable(client())) {
                // Nothing will answer before the next launch: nobody waits on it.
                for (const OeuvreAEnrichir &oeuvre : fileDuFront_)
                    clesVues_.remove(oeuvre.cle());
                fileDuFront_.clear();
                break;
            }
            // Tested before a work is taken, so the work stays at the head and newer requests can
            // still pass in front of it. Lanes waiting here hold nothing; those that find the
            // queue empty afterwards simply end.
            if (mediaCharge() || travauxLourds()) {
                QCoro::Task<bool> pause = _pause(rythme_.pauseOccupee);
                co_await pause;
                continue;
            }
            // A copy, since the queue's element is gone after the pop while the work is still
            // needed after the waits.
            const OeuvreAEnrichir oeuvre = fileDuFront_.front();
            fileDuFront_.pop_front();
            _trace(QStringLiteral("en cours: %1 (ok=%2 ko=%3)").arg(oeuvre.cleanName).arg(ok_).arg(ko_));
            // True for the first taking of a work whose details were demanded. If the same work is
            // queued twice, the second fetch goes without them.
            const bool details = detailsAFaire_.remove(oeuvre.cle());
            TmdbClient &tmdb = client();
            std::optional<QString> echec;
            try {
                QCoro::Task<std::optional<TmdbInfo>> fiche =
                    auPlus(tmdb.enrich(oeuvre.itemType, oeuvre.groupKey, oeuvre.cleanName, oeuvre.year, details),
                           rythme_.borne);
                const std::optional<TmdbInfo> info = co_await fiche;
                // An answer without a record counts neither as `ok_` nor as `ko_`, and its key
                // stays seen.
                if (info) {
                    ++ok_;
                    vagueEnAttente_ = true;
                    vague_.insert(oeuvre.groupKey);
                    _vagueSiLHeure();
                }
            } catch (const std::exception &e) {
                echec = erreurCourte(e);
            }
            if (echec) {
                ++ko_;
                // The work is not queued again here; forgetting its key lets the next `ensure`
                // that names it try once more.
                clesVues_.remove(oeuvre.cle());
                _trace(QStringLiteral("ok=%1 ko=%2 derniere_erreur=").arg(ok_).arg(ko_) + *echec);
            }
            // Each lane takes at most one work per pause: with 6 lanes and 110 ms, no more than
            // about 54 works a second start, however fast the answers come.
            QCoro::Task<bool> pas = _pause(rythme_.pasDuFront);
            co_await pas;
        }
    } catch (const std::exception &e) {
        _trace(QStringLiteral("PANNE ") + erreurCourte(e));
    }
    // Outside the `try`, so a lane that failed is uncounted as well and its place can be taken. No
    // wait separates the last look at the queue from this call, so a work pushed later finds the
    // count already lowered and `_pump` can start a lane for it.
    _finDuFront();
}

void TmdbWorker::_finDuFront()
{
    if (--frontsActifs_ > 0)
        return;
    frontsActifs_ = 0;
    _trace(QStringLiteral("file videe ok=%1 ko=%2").arg(ok_).arg(ko_));
    // The last lane publishes what is left without regard to the spacing; otherwise these records
    // would wait for some later fetch to announce them.
    if (vagueEnAttente_ && !clos_) {
        _publierVague();
        vagueEnAttente_ = false;
        relancerHorlogeDeVague();
    }
}

// ---- Backfill ---------------------------------------------------------------------------

QCoro::Task<> TmdbWorker::_frontDeFond([[maybe_unused]] Garde garde, int voie)
{
    // The first lane keeps to the list while it lasts.
    const bool voieDeListe = !premiereVoiePrise_;
    // Set before any wait, so exactly one of the lanes started together sees it false. The others
    // begin with the posters and turn to the list once the review is over.
    premiereVoiePrise_ = true;
    std::optional<QString> panne;
    try {
        // One lane may have run out of list while posters remain, or the reverse, so the loop ends
        // only when both sources are finished.
        while (!clos_ && (!fileDeFond_.empty() || !fondEpuise_ || !visuelsFinis_)) {
            if (serviceInjoignable(client()))
                break;
            std::optional<std::chrono::milliseconds> pause;
            // The order decides the length of the wait: a busy foreground gives the short pause
            // even while a media is loaded. Nothing has been taken yet, and every condition is
            // read again after the pause.
            if (!fileDuFront_.empty() || frontsActifs_ >= 1)
                pause = rythme_.pauseOccupee;
            else if (mediaCharge())
                pause = rythme_.pauseEnLecture;
            else if (travauxLourds())
                pause = rythme_.pauseOccupee;
            else if (echecsDeSuite_ >= kEchecsAvantRepos) {
                // The count is shared by all lanes and by both kinds of work. Only the lane that
                // reads the limit rests; since it resets the count, the others go on until twenty
                // more failures follow one another.
                echecsDeSuite_ = 0;
                _trace(QStringLiteral("rattrapage en repos (reseau)"));
                pause = rythme_.reposReseau;
            }
            if (pause) {
                QCoro::Task<bool> attente = _pause(*pause);
                co_await attente;
                continue;
            }
            if (!visuelsFinis_ && (!voieDeListe || fondEpuise_)) {
                QCoro::Task<bool> etape = _etapeVisuels(voie);
                // False means that the review has ended or the worker is closed. In the first case
                // the lane goes on to the list in this same turn.
                const bool encore = co_await etape;
                if (clos_)
                    break;
                if (encore) {
                    QCoro::Task<bool> pas = _pause(rythme_.pasDuFond);
                    co_await pas;
                    continue;
                }
            }
            if (fileDeFond_.empty()) {
                if (fondEpuise_)
                    break;
                // One lane fills the queue at a time. Without this flag, lanes finding it empty
                // together would each ask for the list and queue the same works several times.
                if (remplissageEnCours_) {
                    QCoro::Task<bool> attente = _pause(rythme_.attenteDuRemplissage);
                    co_await attente;
                    continue;
                }
                remplissageEnCours_ = true;
                try {
                    QCoro::Task<> remplissage = _remplirFond();
                    co_await remplissage;
                } catch (const std::exception &e) {
                    panne = typeDeLErreur(e);
                }
                // Lowered after a failure too: the lane that failed stops, but another one may try
                // the fill again.
                remplissageEnCours_ = false;
                if (panne || clos_)
                    break;
                // A fill that brings nothing new is the end of the list. This lane stops here even
                // if posters remain; the others read `fondEpuise_` on their next turn.
                if (fileDeFond_.empty()) {
                    fondEpuise_ = true;
                    break;
                }
            }
            const OeuvreAEnrichir oeuvre = fileDeFond_.front();
            fileDeFond_.pop_front();
            // Marked before the fetch, so that an `ensure` arriving meanwhile does not queue the
            // same work for the foreground.
            clesVues_.insert(oeuvre.cle());
            TmdbClient &tmdb = client();
            bool echec = false;
            try {
                QCoro::Task<std::optional<TmdbInfo>> fiche = auPlus(
                    tmdb.enrich(oeuvre.itemType, oeuvre.groupKey, oeuvre.cleanName, oeuvre.year, false), rythme_.borne);
                const std::optional<TmdbInfo> info = co_await fiche;
                ++faitsDeFond_;
                // Any answer proves that the service responds, even one without a record, so the
                // run of failures ends here.
                echecsDeSuite_ = 0;
                if (info) {
                    vagueEnAttente_ = true;
                    vague_.insert(oeuvre.groupKey);
                    _vagueSiLHeure();
                }
                if (faitsDeFond_ % kFaitsParTrace == 0)
                    _trace(QStringLiteral("rattrapage : %1 fiches, reste %2 dans la tranche")
                               .arg(faitsDeFond_)
                               .arg(fileDeFond_.size()));
            } catch (const std::exception &) {
                echec = true;
            }
            if (echec) {
                // With its key forgotten, the work is no longer filtered out of a later fill and
                // may come back in the next slice.
                clesVues_.remove(oeuvre.cle());
                ++echecsDeSuite_;
            }
            QCoro::Task<bool> pas = _pause(rythme_.pasDuFond);
            co_await pas;
        }
    } catch (const std::exception &e) {
        panne = typeDeLErreur(e);
    }
    if (panne)
        _trace(QStringLiteral("rattrapage EN PANNE ") + *panne);
    else
        _trace(QStringLiteral("rattrapage termine : %1 fiches").arg(faitsDeFond_));
    // Only the last backfill lane publishes the remainder, whether it ended normally or on a
    // failure.
    if (--fondsActifs_ <= 0 && vagueEnAttente_ && !clos_) {
        _publierVague();
        vagueEnAttente_ = false;
    }
}

QCoro::Task<> TmdbWorker::_remplirFond()
{
    // 2,592,000 s is 30 days: the search receives the instant 30 days ago, in seconds since the
    // epoch, as its freshness limit.
    const qint64 seuil = maintenantLocal().toSecsSinceEpoch() - kFraicheurS;
    const Chrono chrono;
    std::vector<OeuvreAEnrichir> oeuvres;
    std::optional<ChercheurAEnrichir> chercheur;
    QString chemin;
    try {
        chemin = QDir(conteneur_.lire(dbDirProvider)).filePath(QStringLiteral("torv.sqlite"));
        chercheur = conteneur_.lire(chercherAEnrichirProvider);
    } catch (const ErreurNonImplementee &) {
        // No database folder, or no list yet: nothing to go through.
    }
    // The provider may also hold an empty function, hence the second test. In either case the
    // queue stays empty and the calling lane declares the list exhausted.
    if (chercheur && *chercheur) {
        QCoro::Task<std::vector<OeuvreAEnrichir>> liste = (*chercheur)(chemin, seuil);
        oeuvres = co_await liste;
    }
    torvJournal(QStringLiteral("rattrapage: %1 oeuvres a enrichir (%2ms, hors fil)").arg(oeuvres.size()).arg(chrono.ecouleMs()));
    if (clos_)
        co_return;
    // Filtered after the search, against the keys as they are now: works seen by the screens
    // during the wait are left out, including those that `ensure` found in the cache.
    for (const OeuvreAEnrichir &oeuvre : oeuvres)
        if (!clesVues_.contains(oeuvre.cle()))
            fileDeFond_.push_back(oeuvre);
}

// Handles one poster at most per call. True asks the lane to come back, even when nothing was
// reviewed; false means that the review is over or the worker closed. It takes no guard of its
// own, because the lane awaiting it holds one.
QCoro::Task<bool> TmdbWorker::_etapeVisuels(int voie)
{
    if (fileDesVisuels_.empty()) {
        ExecuteurDeFond &executeur = conteneur_.lire(executeurDeFondProvider);
        QFuture<std::optional<TrancheARevoir>> demande = executeur.demander(
            DemandeAffichesARevoir{TmdbClient::kTrancheDeRevue, voie}, contexteCourant(conteneur_)());
        const std::optional<TrancheARevoir> tranche = co_await demande;
        // A batch sent before the review stopped changes nothing.
        if (clos_ || visuelsFinis_)
            co_return false;
        if (!tranche) {
            ++reponsesVides_;
            // The count covers all lanes and any answer resets it. Nine silent requests in a row
            // each lead to a wait and another try; the tenth ends the review for every lane.
            if (reponsesVides_ < kTranchesSansReponseMax) {
                QCoro::Task<bool> attente = _pause(rythme_.reprisesSansReponse);
                co_await attente;
                co_return true;
            }
            visuelsFinis_ = true;
            torvJournal(QStringLiteral("tmdb: reprise des affiches ARRETEE, %1 tranches sans reponse de l isolat de "
                                       "fond d affilee")
                            .arg(reponsesVides_),
                        true);
            co_return false;
        }
        reponsesVides_ = 0;
        if (tranche->fini) {
            // Lanes ask side by side: the end of the table may come back while
            // another lane's batch still waits here, or while a record is
            // under review and may come back for another attempt. Those
            // records are past the cursor and would never be reviewed; the
            // pass ends after them.
            if (fileDesVisuels_.empty() && revuesEnCours_ == 0) {
                visuelsFinis_ = true;
                _trace(QStringLiteral("reprise des affiches terminee : %1 fiches").arg(visuelsRevus_));
                co_return false;
            }
            // Records are still under review in another lane: coming back later lets this one pick
            // them up if they fail and are queued again.
            if (fileDesVisuels_.empty())
                co_return true;
        } else {
            for (const AfficheARevoir &affiche : tranche->aFaire)
                fileDesVisuels_.push_back(affiche);
            // An empty slice that is not the last one: the next call asks for the following one.
            if (fileDesVisuels_.empty())
                co_return true;
        }
    }
    // Every path that reaches this point has found the queue non-empty, which `front` requires.
    const AfficheARevoir affiche = fileDesVisuels_.front();
    fileDesVisuels_.pop_front();
    bool revue = false;
    // Must be lowered on every way out, exceptions included. A count left above zero would keep
    // the end of the table from being accepted, and the lanes would ask for ever.
    ++revuesEnCours_;
    try {
        QCoro::Task<bool> revoir = auPlus(client().revoirVisuels(affiche), rythme_.borne);
        revue = co_await revoir;
    } catch (const ErreurDelaiDepasse &) {
        revue = false;
    } catch (...) {
        // Only a timeout counts as a failed attempt. Any other exception goes up to `_frontDeFond`
        // and ends that lane.
        --revuesEnCours_;
        throw;
    }
    --revuesEnCours_;
    if (revue) {
        essaisVisuels_.remove(affiche.rowid);
        echecsDeSuite_ = 0;
        ++visuelsRevus_;
        vagueEnAttente_ = true;
        vague_.insert(affiche.groupKey);
        _vagueSiLHeure();
        if (visuelsRevus_ % kRevusParTrace == 0)
            _trace(QStringLiteral("reprise des affiches : %1 fiches").arg(visuelsRevus_));
    } else {
        ++echecsDeSuite_;
        // `take` gives 0 for a record without an entry and removes the entry. With 2 further
        // attempts allowed, the first failure stores 1, the second stores 2, and the third drops
        // the record: three attempts in all.
        const int essais = essaisVisuels_.take(affiche.rowid);
        if (essais + 1 <= kReprisesDUneAffiche && !clos_) {
            essaisVisuels_.insert(affiche.rowid, essais + 1);
            fileDesVisuels_.push_front(affiche);
        }
    }
    co_return true;
}

// ---- Waves and trace -----------------------------------------------------------------

void TmdbWorker::_vagueSiLHeure()
{
    // The clock reads 0 until the first `_pump`, so a backfill running alone before that only
    // gathers its keys.
    if (horlogeDeVagueMs() < rythme_.espacementDesVagues.count())
        return;
    _publierVague();
    vagueEnAttente_ = false;
    relancerHorlogeDeVague();
}

// Up to 600 keys leave as they are; 601 leave as an empty set, which stands for all posters.
// `vague_` is emptied at once, so records arriving while this wave waits for the writes belong to
// the next one.
void TmdbWorker::_publierVague()
{
    if (clos_)
        return;
    // Beyond the bound, every poster.
    QSet<QString> cles = vague_.size() <= kClesParVague ? vague_ : QSet<QString>{};
    vague_.clear();
    _publierApresLesEcritures(shared_from_this(), std::move(cles));
}

QCoro::Task<> TmdbWorker::_publierApresLesEcritures([[maybe_unused]] Garde garde, QSet<QString> cles)
{
    try {
        // The screens that react read the new records.
        QFuture<void> ecritures = client().ecrituresFaites();
        co_await ecritures;
        // The container may have been taken down during the wait, so it must not be read after a
        // disposal.
        if (clos_)
            co_return;
        // The version goes up first, because the wave carries the new number.
        const int numero = conteneur_.monter(affichesVersionProvider);
        conteneur_.poser(vagueAffichesProvider, VagueAffiches{numero, std::move(cles)});
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("tmdb: vague d affiches perdue (") + erreurCourte(e) + QLatin1Char(')'));
    }
}

void TmdbWorker::_trace(const QString &texte)
{
    // Once disposed, the executors are gone with the container.
    if (clos_)
        return;
    try {
        ExecuteurDeFond &executeur = conteneur_.lire(executeurDeFondProvider);
        // The result is not awaited, so a lane loses no time on its trace.
        executeur.demander(DemandeEcrireKv{kCleDeTrace, texte + QStringLiteral(" · file=")
                                                            + QString::number(fileDuFront_.size())
                                                            + QStringLiteral(" · ") + instantDeTrace()},
                           contexteCourant(conteneur_)());
    } catch (...) {
        // A trace never fails the worker.
    }
}

// The result says how the wait ended; the lanes ignore it and read `clos_` again in their loop
// condition.
QCoro::Task<bool> TmdbWorker::_pause(std::chrono::milliseconds delai)
{
    if (clos_)
        co_return false;
    QCoro::Task<bool> attente = patienter(delai, arret_);
    co_return co_await attente;
}

QStringList TmdbWorker::file() const
{
    QStringList cles;
    for (const OeuvreAEnrichir &oeuvre : fileDuFront_)
        cles.append(oeuvre.cle());
    return cles;
}

// ---- What it reads of the container ---------------------------------------------------

TmdbClient &TmdbWorker::client() { return conteneur_.lire(tmdbProvider); }

bool TmdbWorker::mediaCharge() { return conteneur_.lire(lectureTenueProvider)(); }

bool TmdbWorker::travauxLourds() { return conteneur_.lire(travauxLourdsProvider) >= 1; }

qint64 TmdbWorker::horlogeDeVagueMs() const
{
    // The division drops the fraction: 2,499,999,999 ns reads as 2499 ms, still short of a 2500 ms
    // spacing.
    return horlogeLancee_ ? (monotoneNs() - debutDeVagueNs_) / 1'000'000 : 0;
}

void TmdbWorker::relancerHorlogeDeVague()
{
    horlogeLancee_ = true;
    debutDeVagueNs_ = monotoneNs();
}

std::shared_ptr<TravailleurDeMetadonnees> creerTmdbWorker(Creation &c, RythmeDuTravailleur rythme)
{
    // The worker has to belong to a `shared_ptr`: without one, the `shared_from_this` calls that
    // start the lanes would throw.
    auto travailleur = std::make_shared<TmdbWorker>(c.conteneur(), rythme);
    // The callback holds a plain pointer and does not keep the worker alive, so the worker must
    // still exist when the disposal runs.
    c.aLaDisposition([t = travailleur.get()] { t->dispose(); });
    return travailleur;
}

} // namespace quelso
