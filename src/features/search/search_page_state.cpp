/*
 * Runs the search page: it turns typed text into a delayed query, sends that to the search
 * services and publishes the answer as lists for QML. Searches and background refreshes are
 * coroutines that share one sequence number, and an answer is installed only if its number is
 * still the latest. After a wait they also check a shared life flag before touching the object,
 * which may have been destroyed meanwhile. Installing an answer drops the memoized lists before
 * announcing the new results, so QML rebuilds them on its next read.
 */
#include "features/search/search_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "app/router.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/minuteries.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/identifiants_scelles.h"
#include "data/recherche/demandes_recherche.h"
#include "app/mesure_arrivee.h"
#include "l10n/gen/app_localizations.h"
#include "widgets/ouverture_des_fiches.h"
#include "widgets/lancement_du_direct.h"
#include "features/search/historique_de_recherche.h"
#include "features/search/mesure_de_recherche.h"
#include "widgets/chaines.h"
#include "widgets/tetes.h"

#include <QCoroFuture>
#include <QPointer>

#include <exception>
#include <utility>

namespace quelso {

namespace {

// People do not count here: a query that finds only people is not added to the history by
// `search`.
bool aDesTitres(const ResultatDeRecherche &r)
{
    return !r.movies.empty() || !r.series.empty() || !r.channels.empty();
}

QString ouVide(const std::optional<QString> &t) { return t.value_or(QString()); }

} // namespace

QFuture<std::optional<ResultatDeRecherche>> ServicesDeRechercheDuConteneur::chercher(const QString &texte, bool enfant,
                                                                                 bool francais)
{
    return k_.lire(rechercheIsoleeProvider).searchAsync(texte, enfant, francais);
}

void ServicesDeRechercheDuConteneur::prechauffer() { k_.lire(rechercheIsoleeProvider).prechauffer(); }

// The fallback read, run by the gesture reader instead of the isolated search worker.
QFuture<std::optional<ResultatDeRecherche>> ServicesDeRechercheDuConteneur::secours(const QString &texte)
{
    return k_.lire(lecteurDeGesteProvider)
        .demander(DemandeRechercheDeSecours{texte}, contexteDeFond(k_.lire(repoProvider), k_.lire(catalogVersionProvider)));
}

QFuture<std::optional<Portraits>> ServicesDeRechercheDuConteneur::portraits(const QStringList &noms, bool surLeFond)
{
    // A background refresh passes true and uses the background executor; a search the user is
    // waiting on passes false and uses the gesture reader.
    ExecuteurDeFond &ex = surLeFond ? k_.lire(executeurDeFondProvider) : k_.lire(lecteurDeGesteProvider);
    return ex.demander(DemandePortraits{noms}, contexteDeFond(k_.lire(repoProvider), k_.lire(catalogVersionProvider)));
}

std::pair<bool, bool> ServicesDeRechercheDuConteneur::drapeaux()
{
    Repo &repo = k_.lire(repoProvider);
    // The order matters: callers unpack the pair as child mode, then French only, and pass both on
    // to `chercher`.
    return std::pair{repo.kidsMode(), repo.frenchOnly()};
}

void ServicesDeRechercheDuConteneur::enrichir(const std::vector<OeuvreAEnrichir> &oeuvres)
{
    k_.lire(tmdbWorkerProvider).ensure(oeuvres);
}

std::optional<QString> ServicesDeRechercheDuConteneur::lireKv(const QString &cle)
{
    return k_.lire(torvDbProvider).getKv(cle);
}

void ServicesDeRechercheDuConteneur::ecrireKv(const QString &cle, const QString &valeur)
{
    k_.lire(torvDbProvider).setKv(cle, valeur);
}

bool ServicesDeRechercheDuConteneur::lectureOuverte()
{
    const LectureTenue &tenue = k_.lire(lectureTenueProvider);
    // The provider may hold an empty function, which counts as no playback open.
    return tenue && tenue();
}

SearchPageState::SearchPageState(QObject *parent)
    : QObject(parent)
    , conteneur_(conteneurCourant())
{
    // Without a container `services_` stays null, so the methods that use it test it first.
    if (!conteneur_)
        return;
    services_ = std::make_unique<ServicesDeRechercheDuConteneur>(*conteneur_);
    Conteneur &k = *conteneur_;
    ecoutes_ << k.ecouter(catalogVersionProvider, [this](const int &, const int &) { surCatalogue(); });
    ecoutes_ << k.ecouter(affichesVersionProvider, [this](const int &, const int &) { surAffiches(); });
    ecoutes_ << k.ecouter(watchVersionProvider, [this](const int &, const int &) { surVisionnage(); });
}

// With services handed in, no provider is listened to and `ecoutes_` stays empty.
SearchPageState::SearchPageState(std::unique_ptr<ServicesDeRecherche> services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
{
}

SearchPageState::~SearchPageState()
{
    *vivant_ = false;
    annulerFrappe();
    annulerRafraichissement();
    // The listeners capture `this`, so they have to be removed, unless the container itself is
    // already gone.
    if (Conteneur *k = conteneurVivant(conteneur_))
        for (quint64 e : ecoutes_)
            k->oublierEcoute(e);
}

void SearchPageState::setQ(const QString &q)
{
    if (q_ == q)
        return;
    q_ = q;
    emit qChanged();
}

void SearchPageState::construit()
{
    instrumentImages().construit(QStringLiteral("Recherche"));
}

void SearchPageState::demarrer()
{
    if (conteneur_)
        MesureArrivee::demarrer(QStringLiteral("/search"));
    history_ = loadHistory(services_.get());
    emit historyChanged();
    if (services_) {
        try {
            services_->prechauffer();
        } catch (const std::exception &) {
            // The first query starts the worker itself.
        }
    }
    // A query set beforehand through `q` is searched at once, without the typing delay, and is not
    // added to the history.
    const QString requete = q_.trimmed();
    if (requete.size() >= 2) {
        texte_ = requete;
        emit texteChange();
        emit texteImpose(requete);
        query_ = requete;
        lancer(search(false));
    }
}

// The coroutine's body runs at once up to its first wait, so when this returns the sequence number
// has already moved on.
void SearchPageState::lancer(QCoro::Task<> tache)
{
    // The task runs on by itself; its frame checks `vivant_` after each wait.
    (void)tache;
}

void SearchPageState::poserSearching(bool valeur)
{
    if (searching_ == valeur)
        return;
    searching_ = valeur;
    emit searchingChanged();
}

void SearchPageState::annulerFrappe()
{
    if (debounce_)
        minuteriesDuFil().annuler(*debounce_);
    debounce_.reset();
}

void SearchPageState::annulerRafraichissement()
{
    if (refreshTimer_)
        minuteriesDuFil().annuler(*refreshTimer_);
    refreshTimer_.reset();
}

// Taking a number outdates every search or refresh still waiting, because each compares its own
// number with `sequence_` before installing anything.
int SearchPageState::nouveauNumero()
{
    ++sequence_;
    emit sequenceChanged();
    return sequence_;
}

void SearchPageState::onChanged(const QString &texte)
{
    derniereFrappeNs_ = monotoneNs();
    texte_ = texte;
    emit texteChange();
    annulerFrappe();
    // The busy state shows from the second character on, before the timer has started any search.
    poserSearching(texte.trimmed().size() >= 2);
    std::weak_ptr<bool> garde = vivant_;
    // Each key cancels the previous timer, so only a pause of kFrappe starts a search. The weak
    // pointer lets the callback notice that the page is gone.
    debounce_ = minuteriesDuFil().armer(kFrappe, [this, garde] {
        if (garde.expired() || !*garde.lock())
            return;
        debounce_.reset();
        query_ = texte_.trimmed();
        // Left for `search` to pick up: the time of the last key and the time the timer fired.
        frappeLancee_ = std::pair{derniereFrappeNs_, monotoneNs()};
        lancer(search(true));
    });
}

// Searches `query_` and installs the answer if no newer search or refresh has begun. Portraits are
// requested on the side and arrive later, so the results do not wait for them.
QCoro::Task<> SearchPageState::search(bool keepHistory)
{
    // A pending refresh would only repeat the query that is about to be replaced or run again.
    annulerRafraichissement();
    const int n = nouveauNumero();
    const QString requete = query_;
    // Only a search the typing timer started is measured from its last key.
    const std::optional<std::pair<qint64, qint64>> frappe = std::exchange(frappeLancee_, std::nullopt);
    // The number was taken above, so clearing the text also discards an answer still on its way.
    // `answerId_` moves only if there were results to remove.
    if (requete.size() < 2) {
        poserSearching(false);
        poseALaNs_.reset();
        const bool changement = results_.has_value();
        results_.reset();
        if (changement)
            ++answerId_;
        oublierLesListes();
        emit resultsChanged();
        co_return;
    }
    poserSearching(true);
    // A copy of the shared pointer lives in the coroutine frame, so the flag stays readable after
    // the page is destroyed.
    std::shared_ptr<bool> vie = vivant_;
    auto attente = chercher(requete, n);
    const std::optional<ResultatDeRecherche> reponse = co_await attente;
    // The life flag is tested first, since `sequence_` belongs to an object that may no longer
    // exist.
    if (!*vie || sequence_ != n || !reponse)
        co_return;
    const qint64 reponseNs = monotoneNs();

    // Only names with no entry in `portraits_` are requested, each once even if the answer repeats
    // it.
    QStringList noms;
    for (const PersonneTrouvee &p : reponse->people)
        if (!portraits_.contains(p.name) && !noms.contains(p.name))
            noms << p.name;
    if (!noms.isEmpty() && services_) {
        QFuture<std::optional<Portraits>> futur;
        try {
            futur = services_->portraits(noms, false);
        } catch (const std::exception &) {
            futur = QtFuture::makeReadyFuture(std::optional<Portraits>());
        }
        futur.then(this, [this, vie, n, noms](const std::optional<Portraits> &reponsePortraits) {
            if (!*vie || sequence_ != n)
                return;
            if (reponsePortraits)
                for (auto it = reponsePortraits->cbegin(); it != reponsePortraits->cend(); ++it)
                    portraits_.insert(it.key(), it.value());
            // A name that came back without a photo gets an empty entry: it then counts as looked
            // up and is not requested again by the next search.
            for (const QString &nom : noms)
                if (!portraits_.contains(nom))
                    portraits_.insert(nom, std::nullopt);
            // Only the people list depends on the portraits, so the other memoized lists are kept.
            listeDesPersonnes_.reset();
            emit peopleChanged();
        });
    }
    poser(*reponse);
    if (frappe && conteneur_)
        MesureDeRecherche::demarrer({.derniereFrappeNs = frappe->first,
                                     .lanceeNs = frappe->second,
                                     .reponseNs = reponseNs,
                                     .poseeNs = monotoneNs(),
                                     .films = int(reponse->movies.size()),
                                     .series = int(reponse->series.size()),
                                     .chaines = int(reponse->channels.size())});
    if (keepHistory && aDesTitres(*reponse))
        recordHistory(requete);
}

// Asks the search worker, then falls back to the gesture reader if that fails. The query is taken
// by value because the coroutine frame must own it across the waits.
QCoro::Task<std::optional<ResultatDeRecherche>> SearchPageState::chercher(QString requete, int n)
{
    std::shared_ptr<bool> vie = vivant_;
    bool echec = false;
    std::optional<ResultatDeRecherche> reponse;
    try {
        if (!services_)
            throw ErreurEtat(QStringLiteral("recherche sans conteneur"));
        const auto [enfant, francais] = services_->drapeaux();
        // A search dropped by its worker (a newer one, or the end of the run)
        // is canceled without a result: no answer, rather than reading one.
        QFuture<std::optional<ResultatDeRecherche>> futur = services_->chercher(requete, enfant, francais)
                                                                .onCanceled([] { return std::optional<ResultatDeRecherche>{}; });
        reponse = co_await futur;
    } catch (const std::exception &) {
        // Only noted here, because C++ forbids co_await inside a catch handler; the fallback runs
        // after it.
        echec = true;
    }
    if (!*vie)
        co_return std::nullopt;
    // An empty answer leads to the fallback only while this search is the latest: one dropped in
    // favour of a newer search simply ends without an answer.
    if (echec || (!reponse && sequence_ == n)) {
        auto secours = chercherParLeGeste(requete);
        co_return co_await secours;
    }
    co_return reponse;
}

// Gives no answer when there are no services, when the request throws at once or when the read is
// canceled.
QCoro::Task<std::optional<ResultatDeRecherche>> SearchPageState::chercherParLeGeste(QString requete)
{
    if (!services_)
        co_return std::nullopt;
    QFuture<std::optional<ResultatDeRecherche>> futur;
    try {
        futur = services_->secours(requete).onCanceled([] { return std::optional<ResultatDeRecherche>{}; });
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    co_return co_await futur;
}

// Installs an answer, for a search as well as for a refresh. State, `answerId_` and memoized lists
// are brought up to date before `resultsChanged`, since its listeners may read them immediately.
void SearchPageState::poser(const ResultatDeRecherche &reponse)
{
    results_ = reponse;
    poseALaNs_ = monotoneNs();
    poserSearching(false);
    ++answerId_;
    oublierLesListes();
    emit resultsChanged();
    emit peopleChanged();
    if (services_) {
        // Films and series are sent together for enrichment, told apart by "movie" and "tv".
        std::vector<OeuvreAEnrichir> oeuvres;
        oeuvres.reserve(reponse.movies.size() + reponse.series.size());
        for (const VodItem &f : reponse.movies)
            oeuvres.push_back({f.cleanName, f.groupKey, QStringLiteral("movie"), f.year});
        for (const SeriesItem &s : reponse.series)
            oeuvres.push_back({s.cleanName, s.groupKey, QStringLiteral("tv"), s.year});
        try {
            services_->enrichir(oeuvres);
        } catch (const std::exception &) {
            // Enrichment is a bonus: the results stand without it.
        }
    }
}

// Changes in what was watched refresh the results, except while a playback is open, when this call
// does nothing.
void SearchPageState::surVisionnage()
{
    if (!results_ || (services_ && services_->lectureOuverte()))
        return;
    lancer(rafraichirEnFond());
}

void SearchPageState::refreshLater()
{
    // One armed timer is enough: further calls before it fires are absorbed by it.
    if (!results_ || refreshTimer_)
        return;
    // Keeps at least kAvantRafraichir between an answer and its refresh. For an answer installed
    // 400 ms ago the timer gets the delay minus 400 ms; with no install time the full delay counts
    // as elapsed and the refresh starts now.
    const qint64 passeMs = poseALaNs_ ? (monotoneNs() - *poseALaNs_) / 1'000'000 : kAvantRafraichir.count();
    if (passeMs >= kAvantRafraichir.count()) {
        lancer(rafraichirEnFond());
        return;
    }
    std::weak_ptr<bool> garde = vivant_;
    refreshTimer_ = minuteriesDuFil().armer(std::chrono::milliseconds(kAvantRafraichir.count() - passeMs),
                                            [this, garde] {
                                                if (garde.expired() || !*garde.lock())
                                                    return;
                                                refreshTimer_.reset();
                                                // The results may have been cleared while the timer
                                                // ran.
                                                if (results_)
                                                    lancer(rafraichirEnFond());
                                            });
}

// Runs the current query again without showing the busy state, writing history or using the
// fallback read. If it fails or is overtaken, the results on screen stay as they are.
QCoro::Task<> SearchPageState::rafraichirEnFond()
{
    annulerRafraichissement();
    const int n = nouveauNumero();
    const QString requete = query_;
    if (requete.size() < 2)
        co_return;
    std::shared_ptr<bool> vie = vivant_;
    std::optional<ResultatDeRecherche> reponse;
    try {
        if (!services_)
            throw ErreurEtat(QStringLiteral("recherche sans conteneur"));
        const auto [enfant, francais] = services_->drapeaux();
        // A search dropped by its worker (a newer one, or the end of the run)
        // is canceled without a result: no answer, rather than reading one.
        QFuture<std::optional<ResultatDeRecherche>> futur = services_->chercher(requete, enfant, francais)
                                                                .onCanceled([] { return std::optional<ResultatDeRecherche>{}; });
        reponse = co_await futur;
    } catch (const std::exception &) {
        reponse.reset();
    }
    if (!*vie || sequence_ != n || !reponse)
        co_return;
    // Unlike a typed search, this asks for everyone in the answer, known or not, because the
    // portraits are replaced as a whole below.
    QStringList noms;
    for (const PersonneTrouvee &p : reponse->people)
        if (!noms.contains(p.name))
            noms << p.name;
    std::optional<Portraits> photos;
    if (!noms.isEmpty() && services_) {
        try {
            QFuture<std::optional<Portraits>> futur = services_->portraits(noms, true);
            // The photos are awaited before anything is installed, so people and portraits change
            // together; this second wait needs its own check of the flag and the number.
            photos = co_await futur;
        } catch (const std::exception &) {
            photos.reset();
        }
        if (!*vie || sequence_ != n)
            co_return;
    } else {
        photos = Portraits{};
    }
    // When the photos could not be read, those already known are kept and the other names are
    // marked as looked up without a photo.
    if (!photos) {
        for (const QString &nom : noms)
            if (!portraits_.contains(nom))
                portraits_.insert(nom, std::nullopt);
    } else {
        // Replacing the map also drops the names of earlier answers.
        portraits_ = *photos;
    }
    poser(*reponse);
}

void SearchPageState::recordHistory(const QString &requete)
{
    const QStringList nouveau = historiqueAvec(history_, requete);
    // Searching the newest entry again leaves the list equal, so nothing is announced or written.
    if (nouveau == history_)
        return;
    history_ = nouveau;
    emit historyChanged();
    persistHistory(history_);
}

void SearchPageState::persistHistory(const QStringList &liste)
{
    if (!services_)
        return;
    try {
        services_->ecrireKv(kCleDeLHistorique, historiqueEcrit(liste));
    } catch (const std::exception &) {
        // A history that could not be kept is no reason to fail the page.
    }
}

// A failed read gives an empty history, so the page can still open.
QStringList SearchPageState::loadHistory(ServicesDeRecherche *services)
{
    if (!services)
        return {};
    try {
        return historiqueLu(services->lireKv(kCleDeLHistorique));
    } catch (const std::exception &) {
        return {};
    }
}

void SearchPageState::applyHistory(const QString &entree)
{
    // Otherwise a timer armed by earlier typing would fire later and replace the chosen entry with
    // its own query.
    annulerFrappe();
    texte_ = entree;
    emit texteChange();
    emit texteImpose(entree);
    query_ = entree;
    lancer(search(false));
    // Recorded directly, whatever the search finds, which moves the entry to the front; hence the
    // false passed to `search`.
    recordHistory(entree);
}

void SearchPageState::clearHistory()
{
    history_.clear();
    emit historyChanged();
    // Stores an empty array in place of the old list.
    persistHistory(history_);
}

void SearchPageState::effacerLaSaisie()
{
    annulerFrappe();
    poserSearching(false);
    texte_.clear();
    emit texteChange();
    emit texteImpose(QString());
    query_.clear();
    // The empty query takes the short branch of `search`, which clears the results and outdates
    // any search under way.
    lancer(search(false));
}

// Tells apart no answer at all ("inactif") and an answer that found nothing ("vide"); people alone
// are enough for "resultats".
QString SearchPageState::forme() const
{
    if (!results_)
        return QStringLiteral("inactif");
    return total() > 0 ? QStringLiteral("resultats") : QStringLiteral("vide");
}

int SearchPageState::total() const
{
    if (!results_)
        return 0;
    return int(results_->movies.size() + results_->series.size() + results_->channels.size()
               + results_->people.size());
}

QString SearchPageState::libelleDuCompte(bool francais) const
{
    const int n = total();
    const QString nombre = TorvPageHead::nombre(francais ? QStringLiteral("fr") : QStringLiteral("en"), n);
    return textes(francais).searchResultCount(n, nombre);
}

// Has to come before the signals that make QML read the lists again, or the getters would return
// those of the previous answer.
void SearchPageState::oublierLesListes()
{
    listeDesPersonnes_.reset();
    listeDesChaines_.reset();
    listeDesFilms_.reset();
    listeDesSeries_.reset();
}

// Each card of a rail reads its row through the whole list: the lists are
// made once per answer, not once per card.
template <class T>
QList<T> SearchPageState::liste(std::optional<QList<T>> &memoire, QList<T> (SearchPageState::*faire)() const) const
{
    // Built on the first read after a reset, then shared by later reads; `faire` is the member
    // that builds this particular list.
    if (!memoire)
        memoire = (this->*faire)();
    return *memoire;
}

QList<PersonneDeRecherche> SearchPageState::people() const
{
    return liste(listeDesPersonnes_, &SearchPageState::faireLesPersonnes);
}
QList<ChaineDeRecherche> SearchPageState::channels() const
{
    return liste(listeDesChaines_, &SearchPageState::faireLesChaines);
}
QList<OeuvreDeRecherche> SearchPageState::movies() const { return liste(listeDesFilms_, &SearchPageState::faireLesFilms); }
QList<OeuvreDeRecherche> SearchPageState::series() const { return liste(listeDesSeries_, &SearchPageState::faireLesSeries); }

QList<PersonneDeRecherche> SearchPageState::faireLesPersonnes() const
{
    QList<PersonneDeRecherche> liste;
    if (!results_)
        return liste;
    for (const PersonneTrouvee &p : results_->people) {
        // Three cases: no entry means the photo has not been looked up yet, an empty entry means
        // it was and none exists, and both leave `photo` empty; `photoConnue` is what separates
        // them.
        const auto it = portraits_.constFind(p.name);
        const bool connue = it != portraits_.cend();
        liste.append({.name = p.name,
                      .works = p.works,
                      .director = p.director,
                      .photoConnue = connue,
                      .photo = connue ? ouVide(*it) : QString()});
    }
    return liste;
}

QList<ChaineDeRecherche> SearchPageState::faireLesChaines() const
{
    QList<ChaineDeRecherche> liste;
    if (!results_)
        return liste;
    const QStringList noms = nomsDeChaines(results_->channels);
    // value() gives an empty name instead of reading out of range if there are fewer names than
    // channels.
    for (std::size_t i = 0; i < results_->channels.size(); ++i)
        liste.append({.nom = noms.value(qsizetype(i)), .logo = ouVide(results_->channels[i].logo)});
    return liste;
}

QList<OeuvreDeRecherche> SearchPageState::faireLesFilms() const
{
    QList<OeuvreDeRecherche> liste;
    if (!results_)
        return liste;
    for (const VodItem &f : results_->movies)
        liste.append({.titre = f.cleanName, .image = ouVide(f.icon)});
    return liste;
}

QList<OeuvreDeRecherche> SearchPageState::faireLesSeries() const
{
    QList<OeuvreDeRecherche> liste;
    if (!results_)
        return liste;
    for (const SeriesItem &s : results_->series)
        liste.append({.titre = s.cleanName, .image = ouVide(s.cover)});
    return liste;
}

void SearchPageState::prechargerFilm(int index)
{
    // An index outside the current answer is ignored, as is a call after the container is gone.
    if (Conteneur *k = conteneurVivant(conteneur_); k && results_ && index >= 0 && index < int(results_->movies.size()))
        prechargerFicheFilm(*k, results_->movies[std::size_t(index)]);
}

void SearchPageState::prechargerSerie(int index)
{
    if (Conteneur *k = conteneurVivant(conteneur_); k && results_ && index >= 0 && index < int(results_->series.size()))
        prechargerFicheSerie(*k, results_->series[std::size_t(index)]);
}

void SearchPageState::ouvrirFilm(int index)
{
    if (!results_ || index < 0 || index >= int(results_->movies.size()))
        return;
    auto tache = ouvrirFicheFilm(nullptr, results_->movies[std::size_t(index)]);
}

void SearchPageState::ouvrirSerie(int index)
{
    if (!results_ || index < 0 || index >= int(results_->series.size()))
        return;
    auto tache = ouvrirFicheSerie(nullptr, results_->series[std::size_t(index)]);
}

void SearchPageState::ouvrirChaine(int index)
{
    Conteneur *k = conteneurVivant(conteneur_);
    if (!k || !results_ || index < 0 || index >= int(results_->channels.size()))
        return;
    // Taken before the repository reads, so their time counts in the start of the channel.
    const qint64 instant = monotoneMs();
    // Copied, because a new answer can replace `results_` while the channel is being launched.
    const Channel chaine = results_->channels[std::size_t(index)];
    std::optional<Source> source;
    QString extension;
    try {
        Repo &repo = k->lire(repoProvider);
        source = repo.sourceById(chaine.sourceId);
        extension = repo.liveExt();
    } catch (const std::exception &) {
        return;
    }
    // A channel whose source is gone gives no load: nothing happens.
    if (!source)
        return;
    lancerLaChaine(this, chaine, *source, extension, DepartDuDirect{FaconDeDepart::recherche, instant},
                   [this](const PlayLoad &charge) {
                       // The load may arrive after the container is gone, in which case the player
                       // is not opened.
                       if (conteneurVivant(conteneur_))
                           ouvrirLeLecteur(charge);
                   });
}

void SearchPageState::ouvrirPersonne(const QString &nom)
{
    TorvRouteur::instance()->push(cheminDeLaPersonne(nom));
}

} // namespace quelso
