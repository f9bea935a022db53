/*
 * Loads one film's record, turns it into the flat view the record page shows, and carries out the
 * page's actions. A start takes the record from memory when it is there and requests it otherwise;
 * the result is then enriched with metadata if it is out of date. Record, preview, download and
 * enrichment changes all pass through the same rebuild, which replaces the view and signals it,
 * while the similar rail is mounted later, after an image has passed. The coroutines share a
 * liveness flag that they test after waiting, before touching the page again. Gestures write to
 * the repository, then rebuild and ask for a fresh record.
 */
#include "features/detail/movie_detail_page.h"

#include "app/couches.h"
#include "app/router.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/etat/memoires.h"
#include "features/detail/fiche_plein_cadre.h"
#include "features/detail/gestes_de_fiche.h"
#include "widgets/regles_fiche.h"
#include "widgets/ouverture_des_fiches.h"
#include "features/detail/regles_episodes.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/horloge_images.h"
#include "app/conteneur_de_l_application.h"

#include <QCoroFuture>
#include <QPromise>
#include <QUrl>

namespace quelso {

namespace {

// The replacement for the metadata call, shared by every page state and empty until
// poserEnrichisseur fills it. While it is empty, enrichirSiBesoin goes through the TMDB client.
MovieDetailPageState::Enrichir &enrichisseur()
{
    static MovieDetailPageState::Enrichir e;
    return e;
}

bool francais() { return L10n::instance()->francais(); }

// `premier` follows `coche`: in the version list only the current version carries either of them.
QVariantMap entree(const QString &valeur, const QString &icone, const QString &texte, bool coche = false)
{
    return {{QStringLiteral("valeur"), valeur}, {QStringLiteral("icone"), icone}, {QStringLiteral("texte"), texte},
            {QStringLiteral("coche"), coche}, {QStringLiteral("premier"), coche}};
}

QVariantMap separateur()
{
    return {{QStringLiteral("separateur"), true}, {QStringLiteral("hauteur"), 8}};
}

} // namespace

MovieDetailPageState::MovieDetailPageState(QObject *parent)
    : QObject(parent)
{
}

// The flag falls first: a suspended coroutine holds its own copy of the shared pointer, reads
// false when it resumes, and leaves without touching the destroyed members. Listeners are
// withdrawn only from a container that is still in use, since conteneur() gives null for a
// disposed one.
MovieDetailPageState::~MovieDetailPageState()
{
    *vivant_ = false;
    disconnect(ecouteDesTelechargements_);
    if (Conteneur *k = conteneur())
        for (quint64 e : std::as_const(ecoutes_))
            k->oublierEcoute(e);
}

void MovieDetailPageState::poserEnrichisseur(Enrichir enrichir) { enrichisseur() = std::move(enrichir); }

// Null without a container and also once it is disposed, so callers need one test for both cases.
Conteneur *MovieDetailPageState::conteneur() const
{
    Conteneur *k = conteneurCourant();
    return k && !k->estDispose() ? k : nullptr;
}

bool MovieDetailPageState::montee() const { return *vivant_ && conteneur(); }

// Only records and signals the number. Nothing is read again here, so it has to be set before
// demarrer for the first read to concern the right film.
void MovieDetailPageState::setPk(qint64 pk)
{
    if (pk == pk_)
        return;
    pk_ = pk;
    emit parametresChange();
}

QVariant MovieDetailPageState::apercu() const { return apercu_ ? QVariant::fromValue(*apercu_) : QVariant(); }

void MovieDetailPageState::setApercu(const QVariant &apercu)
{
    // Only a variant holding exactly an ApercuFiche is accepted; any other value, undefined
    // included, clears the preview.
    if (apercu.metaType() == QMetaType::fromType<ApercuFiche>())
        apercu_ = apercu.value<ApercuFiche>();
    else
        apercu_.reset();
    emit parametresChange();
    // Before the start there is no view to refresh; demarrer builds the first one with whatever
    // preview is set by then.
    if (demarre_)
        reconstruire();
}

void MovieDetailPageState::setPage(QQuickItem *page)
{
    page_ = page;
    emit parametresChange();
}

bool MovieDetailPageState::profilActif() const
{
    Conteneur *k = conteneur();
    return k && k->lire(activeProfileProvider).has_value();
}

// A record already held keeps its state during a new request: fiche_ is replaced only when the
// answer arrives, so a refresh does not send the page back to "attente".
QString MovieDetailPageState::etat() const
{
    if (!fiche_)
        return ficheIntrouvable_ ? QStringLiteral("introuvable") : QStringLiteral("attente");
    return sansFiche_ ? QStringLiteral("sansFiche") : QStringLiteral("complet");
}

// Wider than the "sansFiche" state: it also holds while a record has no metadata yet and no
// verdict has been given.
bool MovieDetailPageState::herosDuCatalogue() const
{
    return fiche_ && (sansFiche_ || !fiche_->tmdb.info);
}

// Computed from the profile and version of the moment, so two calls on either side of a wait can
// give different keys. lireLaFiche therefore keeps the one it started with.
QString MovieDetailPageState::cle() const
{
    Conteneur *k = conteneur();
    std::optional<qint64> profil;
    if (k)
        if (const auto &p = k->lire(activeProfileProvider))
            profil = p->id;
    return cleDeFiche(u"film", pk_, profil, versionChoisie_);
}

// ---- Loading

void MovieDetailPageState::demarrer()
{
    // A second call does nothing. A call without a live container leaves demarre_ false, so a
    // later one can still start the page.
    if (demarre_ || !conteneur())
        return;
    demarre_ = true;
    Conteneur &k = *conteneur();
    const auto trouvee = k.lire(memoireFichesProvider).enMemoire<FicheFilm>(cle());
    mesure_ = MesureArrivee::demarrer(QStringLiteral("/movie/") + QString::number(pk_), trouvee.has_value());
    // The listeners are in place before the first request, so a profile or catalogue change during
    // that read is not missed.
    ecouter();
    if (trouvee) {
        fiche_ = trouvee;
        sansFiche_ = verdictSansFiche(trouvee->tmdb);
        // The remembered record is shown before its metadata is checked. The task object may be
        // dropped at once: a QCoro coroutine keeps running without it.
        reconstruire();
        auto e = enrichirSiBesoin(*trouvee);
    } else {
        // Builds from the preview alone, so the page has something to show while the request runs.
        reconstruire();
        demander();
    }
}

void MovieDetailPageState::ecouter()
{
    Conteneur &k = *conteneur();
    QPointer<MovieDetailPageState> soi = this;
    ecoutes_.append(k.ecouter(activeProfileProvider, [soi](const auto &, const auto &) {
        // After the memory emptied itself for the change.
        QMetaObject::invokeMethod(soi, [soi] { if (soi && soi->montee()) soi->demander(); }, Qt::QueuedConnection);
    }));
    // A catalogue change while the page is open: the similar rail builds again.
    ecoutes_.append(k.ecouter(catalogVersionProvider, [soi](const int &, const int &) {
        QMetaObject::invokeMethod(
            soi,
            [soi] {
                // Rows not yet mounted need no rebuild: programmerLesRangees will build the rail
                // with the catalogue version current at that time.
                if (!soi || !soi->montee() || !soi->rangeesMontees_)
                    return;
                soi->batirLeRail();
                emit soi->change();
            },
            Qt::QueuedConnection);
    }));
    ecoutes_.append(k.ecouter(watchVersionProvider, [soi](const int &, const int &) {
        QMetaObject::invokeMethod(
            soi,
            [soi] {
                // A watch change leads to a new read only when an earlier gesture left writes
                // waiting; apresLeGeste raises this flag.
                if (!soi || !soi->montee() || !soi->relireAuProchainVu_)
                    return;
                // The flag stays up as long as writes are still waiting, so the next change reads
                // again, and it drops once the queue is empty.
                soi->relireAuProchainVu_ = ecrituresEnAttente(*soi->conteneur());
                soi->demander(true);
            },
            Qt::QueuedConnection);
    }));
    // Each download revision runs a full rebuild; this is also how annoncerLaFinDuTelechargement
    // gets to see a transfer go from running to finished.
    if (DownloadManager *d = telechargements())
        ecouteDesTelechargements_ = connect(d, &DownloadManager::revisionChanged, this, &MovieDetailPageState::reconstruire);
}

// The future stored here finishes with this reading, whatever its outcome. A later request
// replaces it with its own.
void MovieDetailPageState::demander(bool fraiche)
{
    auto promesse = std::make_shared<QPromise<void>>();
    promesse->start();
    demandeEnCours_ = promesse->future();
    auto lecture = lireLaFiche(fraiche, promesse);
}

QCoro::Task<> MovieDetailPageState::lireLaFiche(bool fraiche, std::shared_ptr<QPromise<void>> fin)
{
    // Finishes the promise on every way out, early return or exception included, because the guard
    // is destroyed with the coroutine's locals. Without it, whoever waits on the future could wait
    // for ever.
    struct Finir {
        std::shared_ptr<QPromise<void>> p;
        ~Finir() { p->finish(); }
    } finir{fin};
    Conteneur *k = conteneur();
    if (!k)
        co_return;
    // Numbers the requests so that only the latest one counts. If request 4 is waiting when a
    // profile change starts request 5, request 4 resumes, finds generation_ at 5 and drops its
    // answer.
    const int numero = ++generation_;
    const auto &profil = k->lire(activeProfileProvider);
    // Copied out before the wait: the key, the request and the later write to memory must all
    // describe the same film, version and profile.
    const std::optional<qint64> profileId = profil ? std::optional<qint64>(profil->id) : std::nullopt;
    const std::optional<qint64> version = versionChoisie_;
    const qint64 pk = pk_;
    const QString cleLue = cleDeFiche(u"film", pk, profileId, version);
    MemoireFiches &memoire = k->lire(memoireFichesProvider);
    // Without this, a read asked for after a gesture could be answered with the record remembered
    // from before it.
    if (fraiche)
        memoire.oublier(cleLue);
    auto vivant = vivant_;
    QFuture<std::optional<FicheFilm>> attente = memoire.obtenir<DemandeFicheFilm>(
        cleLue, [pk, version, profileId](bool prechargement) {
            return DemandeFicheFilm{.pk = pk, .versionPk = version, .profileId = profileId, .prechargement = prechargement};
        });
    const std::optional<FicheFilm> lue = co_await attente;
    // The order of the tests matters: the local copy of the flag comes first, since montee() and
    // generation_ belong to an object that may be gone.
    if (!*vivant || !montee() || generation_ != numero)
        co_return;
    const std::optional<FicheFilm> reponse = avecLEnrichissement(lue);
    // A different date means avecLEnrichissement swapped in newer metadata. The memory then gets
    // the merged record, so another opening does not find the older row.
    if (reponse && lue && reponse->tmdb.fetchedAt != lue->tmdb.fetchedAt)
        memoire.garder(cleLue, *reponse);
    fiche_ = reponse;
    // An answer without a record is final for this request: fiche_ is empty too, and etat() turns
    // to "introuvable".
    ficheIntrouvable_ = !reponse;
    sansFiche_ = reponse ? verdictSansFiche(reponse->tmdb) : false;
    reconstruire();
    if (reponse) {
        if (mesure_)
            mesure_->donneesArrivees();
        auto e = enrichirSiBesoin(*reponse);
    }
}

// The record is taken by value: fiche_ may be replaced while this coroutine waits, and a reference
// to it would not survive.
QCoro::Task<> MovieDetailPageState::enrichirSiBesoin(FicheFilm fiche)
{
    const VodItem version = fiche.version;
    if (groupeEnrichi_ == version.groupKey)
        co_return;
    // Marked before the wait, so a second record of the same group arriving meanwhile does not
    // start a second enrichment.
    groupeEnrichi_ = version.groupKey;
    // Current metadata (possibly what an earlier opening learned and only the
    // record memory holds) is the conclusion itself.
    tmdbEnrichi_ = fiche.tmdb;
    // The limit is inclusive: a row fetched 2591999 s ago ends here, one fetched 2592000 s ago
    // goes on to be enriched.
    if (metadonneesCourantes(fiche.tmdb, maintenantLocal().toSecsSinceEpoch()))
        co_return;
    Conteneur *k = conteneur();
    if (!k)
        co_return;
    auto vivant = vivant_;
    std::optional<TmdbInfo> reponse;
    if (enrichisseur()) {
        auto tache = enrichisseur()(version.groupKey, version.cleanName, version.year);
        reponse = co_await tache;
    } else {
        TmdbClient &tmdb = k->lire(tmdbProvider);
        // The client is handed the row the record already carries, before enrich is asked about
        // the same group.
        tmdb.prendreEnMemo(QStringLiteral("movie"), version.groupKey, fiche.tmdb.existe, fiche.tmdb.fetchedAt,
                           fiche.tmdb.info);
        auto tache = tmdb.enrich(QStringLiteral("movie"), version.groupKey, version.cleanName, version.year, true);
        reponse = co_await tache;
    }
    // The user may have picked another version during the wait; an answer for a version no longer
    // shown is dropped.
    if (!*vivant || !montee() || !fiche_ || fiche_->version.id != version.id)
        co_return;
    // An empty answer is dated and kept as well. metadonneesCourantes accepts a row without info,
    // so the same question is not asked again while the row is recent, and sansFiche_ becomes
    // true.
    FicheTmdb nouvelle{true, maintenantLocal().toSecsSinceEpoch(), reponse};
    tmdbEnrichi_ = nouvelle;
    FicheFilm copie = fiche_->copie({.tmdb = nouvelle});
    // Has to come before the move below, which empties `copie`.
    conteneur()->lire(memoireFichesProvider).garder(cle(), copie);
    fiche_ = std::move(copie);
    sansFiche_ = !reponse;
    reconstruire();
}

std::optional<FicheFilm> MovieDetailPageState::avecLEnrichissement(std::optional<FicheFilm> fiche) const
{
    // The enrichment belongs to a group, not to a version: another version of the same film
    // receives it too, a film of another group never does.
    if (!fiche || !tmdbEnrichi_ || groupeEnrichi_ != fiche->version.groupKey)
        return fiche;
    // The newer row wins, and a tie keeps the record as read. With a row dated 1000 and an
    // enrichment dated 1500 the enrichment replaces it; with both at 1500 nothing is copied.
    if (fiche->tmdb.existe && fiche->tmdb.fetchedAt >= tmdbEnrichi_->fetchedAt)
        return fiche;
    return fiche->copie({.tmdb = *tmdbEnrichi_});
}

// Common end of the gestures that change the record: show the known result at once, then read
// again. `favori` is given only when the gesture settled its value.
void MovieDetailPageState::apresLeGeste(std::optional<bool> favori)
{
    if (fiche_ && favori)
        fiche_ = fiche_->copie({.favori = favori});
    reconstruire();
    demander(true);
    // The fresh read may have run ahead of writes that have not reached the database, so the next
    // watch change must trigger another one.
    if (Conteneur *k = conteneur(); k && ecrituresEnAttente(*k))
        relireAuProchainVu_ = true;
}

// ---- What the page shows

ApercuFiche MovieDetailPageState::apercuPourLesSecours() const
{
    // The preview given by the opener goes before the record, even once the record has arrived.
    if (apercu_)
        return *apercu_;
    if (fiche_)
        return ApercuFiche::film(fiche_->version);
    return ApercuFiche{};
}

DownloadManager *MovieDetailPageState::telechargements() const { return gestionnaireDeTelechargementsDe(conteneur()); }

// Without an active profile the page shows no download, even if the manager holds one for this
// film.
std::optional<DownloadEntry> MovieDetailPageState::telechargement() const
{
    if (!fiche_ || !profilActif())
        return std::nullopt;
    DownloadManager *d = telechargements();
    return d ? d->of(QStringLiteral("vod"), vodKey(fiche_->version)) : std::nullopt;
}

// The film page's download line: the status in the page's words.
static TelechargementDeFiche ligneDuTelechargementDeLaFiche(const DownloadEntry &dl, bool enFrancais)
{
    const QString langue = enFrancais ? QStringLiteral("fr") : QStringLiteral("en");
    QString texte;
    switch (dl.status) {
    case DownloadStatus::attente:
        texte = textes(enFrancais).detailDownloadQueued();
        break;
    case DownloadStatus::encours:
        texte = textes(enFrancais).detailDownloading() + texteDuStatut(dl, langue);
        break;
    case DownloadStatus::termine:
        texte = textes(enFrancais).detailDownloaded() + texteDuStatut(dl, langue);
        break;
    case DownloadStatus::erreur:
        texte = texteDuStatut(dl, langue);
        break;
    }
    // A progress of -1 tells the page that it is unknown, which 0 could not, being a real value.
    const std::optional<double> p = dl.progress();
    return TelechargementDeFiche{texte, p.value_or(-1), dl.status == DownloadStatus::termine,
                                 dl.status == DownloadStatus::erreur};
}

void MovieDetailPageState::annoncerLaFinDuTelechargement(const std::optional<DownloadEntry> &dl)
{
    const std::optional<DownloadStatus> avant = statutDuTelechargement_;
    // Updated before any return, so each rebuild compares with the one just before it. Running
    // then finished gives the message; the next rebuild sees finished twice and stays silent.
    statutDuTelechargement_ = dl ? std::optional<DownloadStatus>(dl->status) : std::nullopt;
    // Told once, when the page saw the transfer run and end; a page opened
    // on a finished download says nothing.
    const bool enCoursAvant = avant == DownloadStatus::attente || avant == DownloadStatus::encours;
    if (!dl || dl->status != DownloadStatus::termine || !enCoursAvant || !page_)
        return;
    torvMessage(page_, textes(francais()).detailDownloadComplete(dl->title));
}

bool MovieDetailPageState::favoriMontre() const
{
    if (!fiche_)
        return false;
    Conteneur *k = conteneur();
    // A favourite change still waiting to be written wins over the record, which may have been
    // read before it. Otherwise the mark would flip back until the write lands.
    if (k)
        if (const auto &p = k->lire(activeProfileProvider))
            if (const auto enAttente =
                    k->lire(repoProvider).favoriAuCarnet(p->id, QStringLiteral("vod_group"), fiche_->version.groupKey))
                return *enAttente;
    return fiche_->favori;
}

void MovieDetailPageState::reconstruire()
{
    if (!montee())
        return;
    instrumentImages().construit(QStringLiteral("FicheFilm"));
    const bool f = francais();
    // Without a record the values come from the preview, so the lines below serve both the waiting
    // page and the complete one.
    const ValeursDuFilm v = valeursDuFilm(fiche_, apercuPourLesSecours(), f);
    VueDuFilm m;
    m.titre = v.titre;
    m.synopsis = v.synopsis.value_or(QString());
    // The view has no optional fields: an absent rating, year or runtime becomes 0, an absent
    // progress -1, an absent text the empty string.
    m.note = v.note.value_or(0);
    m.noteTexte = noteDansLaLangue(v.note, f ? QStringLiteral("fr") : QStringLiteral("en")).value_or(QString());
    m.affiche = v.affiche.value_or(QString());
    m.texteAnnee = v.texteAnnee.value_or(QString());
    m.annee = int(v.annee.value_or(0));
    m.vu = v.vu;
    m.progression = v.progression.value_or(-1);
    m.duree = int(v.dureeMinutes.value_or(0));
    m.dureeLisible = dureeLisible(v.dureeMinutes).value_or(QString());
    m.surtitre = v.surtitre;
    m.badges = v.badges;
    m.personnes = v.personnes;
    m.cellules = v.cellules;
    m.images = v.images;
    m.visuel = v.visuel.value_or(QString());
    m.logo = v.logo.value_or(QString());
    m.libelleDeLecture = v.libelleDeLecture;
    m.reste = v.reste.value_or(QString());
    // Also true while no record is held: only a record without trailers rules the button out.
    m.bandeAnnonce = !v.bandesAnnonces.isEmpty() || !fiche_;
    m.favori = favoriMontre();
    QStringList items;
    if (v.texteAnnee)
        items.append(*v.texteAnnee);
    // The version is named in the metadata line only when there is a choice, that is from two
    // versions on.
    if (fiche_ && fiche_->versions.size() >= 2 && !v.libelleDeVersion.isEmpty())
        items.append(v.libelleDeVersion);
    if (const auto d = dureeLisible(v.dureeMinutes))
        items.append(*d);
    if (!v.genres.isEmpty())
        items.append(v.genres.join(QStringLiteral(", ")));
    m.items = items;

    // The facts of a title the metadata service does not know.
    QList<CelluleDeFiche> faits;
    const auto fait = [&faits](const QString &l, const QString &valeur) { faits.append({l, valeur}); };
    if (v.texteAnnee)
        fait(textes(f).detailFactYear(), *v.texteAnnee);
    if (v.dureeMinutes)
        fait(textes(f).detailFactRuntime(), QString::number(*v.dureeMinutes) + QStringLiteral(" min"));
    if (v.qualite)
        fait(textes(f).detailQuality(), *v.qualite);
    if (fiche_ && fiche_->versions.size() >= 2) {
        QStringList tous;
        // A version without a computed label falls back on its own label, as in the "more" menu,
        // so both places name it alike.
        for (const VodItem &ver : fiche_->versions)
            tous.append(v.libellesDesVersions.contains(ver.id) ? v.libellesDesVersions.value(ver.id)
                                                               : versionLabel(ver.versionLabel));
        fait(textes(f).detailFactVersions(), tous.join(QStringLiteral(" · ")));
    } else if (fiche_) {
        fait(QStringLiteral("Version"), v.libelleDeVersion);
    }
    if (v.categorie)
        fait(textes(f).detailFactCategory(), *v.categorie);
    if (fiche_ && fiche_->version.container && !fiche_->version.container->isEmpty())
        fait(textes(f).detailFactContainer(), fiche_->version.container->toUpper());
    m.faits = faits;

    // Similar titles: a section when there are films or saga series. The
    // rail takes the page's list again at each page build.
    similaires_.prendre(v.similaires, fiche_ ? int(fiche_->saga.films.size()) : 0);
    const bool sagaSeries = fiche_ && !fiche_->saga.series.empty();
    m.nombreDeSimilaires = int(v.similaires.size() + (fiche_ ? fiche_->saga.series.size() : 0));
    // The section is kept while the record is awaited and goes away only when a record has neither
    // similar films nor saga series.
    m.sectionSimilaires = !fiche_ || !v.similaires.empty() || sagaSeries;
    const std::optional<DownloadEntry> dl = telechargement();
    m.telechargement = dl ? ligneDuTelechargementDeLaFiche(*dl, f) : TelechargementDeFiche{};
    annoncerLaFinDuTelechargement(dl);
    vue_ = m;
    // Must follow the assignment of vue_, which wipes the cards. Both branches set them again;
    // only the mounted rail also checks whether the catalogue has changed.
    if (rangeesMontees_)
        batirLeRail();
    else
        poserLesCartes();
    emit change();

    if (fiche_)
        programmerLesRangees();
    // Metadata for the similar films shown, once per list.
    if (!v.similaires.empty()) {
        QStringList cles;
        for (const VodItem &s : v.similaires)
            cles.append(s.groupKey);
        const QString signature = cles.join(u'|');
        // A rebuild with the same films asks for nothing. Keys a and b give "a|b"; a new film or
        // another order gives another signature and one new request.
        if (signature != signatureDesSimilaires_) {
            signatureDesSimilaires_ = signature;
            std::vector<OeuvreAEnrichir> oeuvres;
            for (const VodItem &s : v.similaires)
                oeuvres.push_back({s.cleanName, s.groupKey, QStringLiteral("movie"), s.year});
            QPointer<MovieDetailPageState> soi = this;
            // The list is copied into the closure because `v` is gone by the time it runs.
            horlogeDImages().apresCetteImage([soi, oeuvres] {
                if (!soi || !soi->montee())
                    return;
                try {
                    soi->conteneur()->lire(tmdbWorkerProvider).ensure(oeuvres);
                } catch (const std::exception &) {
                    // No enrichment worker in this run: the posters stay as they are.
                }
            });
        }
    }
}

void MovieDetailPageState::programmerLesRangees()
{
    // The rows are mounted once per page state: montageProgramme_ is not lowered again here, so
    // the rebuilds that arrive before the mount do not schedule it twice.
    if (rangeesMontees_ || montageProgramme_)
        return;
    montageProgramme_ = true;
    QPointer<MovieDetailPageState> soi = this;
    horlogeDImages().apresCetteImage([soi] {
        if (!soi || !soi->montee())
            return;
        soi->rangeesMontees_ = true;
        soi->batirLeRail();
        emit soi->change();
    });
}

// The rail's build: a catalogue change seen since the last one re-reads the
// similar part; the cards follow the shown list.
void MovieDetailPageState::batirLeRail()
{
    Conteneur *k = conteneur();
    if (!k || !fiche_)
        return;
    instrumentImages().construit(QStringLiteral("RailSimilaires"));
    // A value comes back only when the list has to be read again for that catalogue version. The
    // current cards are shown meanwhile, and the read replaces them if its answer is accepted.
    if (const std::optional<int> v = similaires_.construire(k->lire(catalogVersionProvider)))
        auto t = relireLesSimilaires(*v);
    poserLesCartes();
}

void MovieDetailPageState::poserLesCartes()
{
    MarquesDesSimilaires marques;
    // Without a record the marks stay empty and no series is added.
    if (fiche_)
        marques = {fiche_->vus, fiche_->seriesVues, fiche_->nouveauxFilms, fiche_->nouvellesSeries};
    vue_.similaires =
        cartesDesSimilaires(similaires_.titres(), fiche_ ? fiche_->saga.series : std::vector<SeriesItem>{}, marques);
}

QCoro::Task<> MovieDetailPageState::relireLesSimilaires(int version)
{
    Conteneur *k = conteneur();
    if (!k || !fiche_)
        co_return;
    auto vivant = vivant_;
    // The request and its future are made before the wait: temporaries built
    // inside a co_await expression are destroyed twice by GCC 12.
    QFuture<std::optional<std::vector<VodItem>>> attente = quelso::relireLesSimilaires(*k, fiche_->version, version);
    const std::optional<std::vector<VodItem>> reponse = co_await attente;
    // appliquer has the last word on the answer; when it refuses, the shown cards stay as they
    // are.
    if (!*vivant || !montee() || !similaires_.appliquer(version, reponse))
        co_return;
    poserLesCartes();
    emit change();
}

// The rail numbers the films first, then the saga series. With 5 films and 2 series, index 6 is
// series 6 - 5 = 1, and index 7 is past the end and ignored. ouvrirSimilaire counts the same way.
void MovieDetailPageState::approcherSimilaire(int i)
{
    Conteneur *k = conteneur();
    if (!k || !fiche_ || i < 0)
        return;
    const auto &films = similaires_.titres();
    if (i < std::ssize(films))
        prechargerFicheFilm(*k, films[i]);
    else if (i - std::ssize(films) < std::ssize(fiche_->saga.series))
        prechargerFicheSerie(*k, fiche_->saga.series[i - films.size()]);
}

void MovieDetailPageState::ouvrirSimilaire(int i)
{
    if (!fiche_ || i < 0)
        return;
    const auto &films = similaires_.titres();
    if (i < std::ssize(films))
        auto t = ouvrirFicheFilm(page_.data(), films[i]);
    else if (i - std::ssize(films) < std::ssize(fiche_->saga.series))
        auto t = ouvrirFicheSerie(page_.data(), fiche_->saga.series[i - films.size()]);
}

// ---- Actions

void MovieDetailPageState::lire()
{
    Conteneur *k = conteneur();
    if (!k)
        return;
    QPointer<MovieDetailPageState> soi = this;
    // The captured pointer is read only before the wait: a coroutine lambda's captures live in the
    // closure, not in the coroutine's own frame.
    lancerSousLaPorte(k->lire(porteDesLecturesProvider), [soi]() -> QCoro::Task<> {
        if (soi) {
            auto tache = soi->lireSousLaPorte();
            co_await tache;
        }
    }, QStringLiteral("lecture"));
}

QCoro::Task<> MovieDetailPageState::lireSousLaPorte()
{
    auto vivant = vivant_;
    QPointer<MovieDetailPageState> soi = this;
    // Play can be pressed before the record arrives. The gesture then waits for it, and gives up
    // if the wait ends without one.
    if (!fiche_) {
        emit change();
        auto attente = attente_.attendre(*this, QPointer<QObject>(this));
        const bool prete = co_await attente;
        if (!*vivant)
            co_return;
        emit change();
        if (!prete)
            co_return;
    }
    // Fetched again after the wait, during which the container may have been disposed or the
    // record replaced.
    Conteneur *k = conteneur();
    if (!k || !fiche_)
        co_return;
    const auto &profil = k->lire(activeProfileProvider);
    auto charge = chargeDuFilm(k->lire(lecteurDeGesteProvider), contexteCourant(*k)(), fiche_->version,
                               profil ? std::optional<qint64>(profil->id) : std::nullopt);
    const IssueDeLecture issue = co_await charge;
    if (!*vivant || !montee())
        co_return;
    // The follow-up asks for a fresh record, since the remembered one dates from before the
    // playback.
    donnerSuiteALaCharge(issue, page_, [soi] {
        if (soi && soi->montee())
            soi->demander(true);
    });
}

void MovieDetailPageState::openPlayer(const PlayLoad &charge)
{
    QPointer<MovieDetailPageState> soi = this;
    ouvrirLeLecteur(charge, this, [soi] {
        if (soi && soi->montee())
            soi->demander(true);
    });
}

void MovieDetailPageState::basculerListe()
{
    Conteneur *k = conteneur();
    if (!k || !fiche_)
        return;
    const auto &profil = k->lire(activeProfileProvider);
    if (!profil)
        return;
    // Reversed from what is shown, pending write included, so a second quick press undoes the
    // first instead of repeating it.
    const bool voulu = !favoriMontre();
    k->lire(repoProvider).setMovieFavorite(profil->id, fiche_->version.groupKey, voulu);
    apresLeGeste(voulu);
}

// Builds the menu in up to three groups: the viewing actions, then versions, trailers and
// synopsis, then a download under way or finished. The values given to the entries are the ones
// choisir reads back.
QVariantList MovieDetailPageState::entreesDuPlus() const
{
    if (!fiche_)
        return {};
    const bool f = francais();
    const ValeursDuFilm v = valeursDuFilm(fiche_, apercuPourLesSecours(), f);
    const bool profil = profilActif();
    const auto dl = telechargement();
    QVariantMap entreeDl;
    if (!dl)
        entreeDl = entree(QStringLiteral("download"), QStringLiteral("download"), textes(f).detailDownload());
    else if (dl->status == DownloadStatus::termine)
        entreeDl = entree(QStringLiteral("download"), QStringLiteral("delete"),
                          textes(f).detailRemoveDownload());
    else if (dl->status == DownloadStatus::erreur)
        entreeDl = entree(QStringLiteral("download"), QStringLiteral("error"),
                          textes(f).detailRetryDownload());
    else
        entreeDl = entree(QStringLiteral("download"), QStringLiteral("close"), libelleDAnnulation(*dl, f));

    QVariantList premier;
    if (profil) {
        // A missing or failed download is offered at the top; any other state goes to the end of
        // the menu. The two conditions exclude each other, so the entry appears once.
        if (!dl || dl->status == DownloadStatus::erreur)
            premier.append(entreeDl);
        premier.append(v.vu ? entree(QStringLiteral("watched"), QStringLiteral("remove_done"),
                                     textes(f).detailMarkAsUnwatched())
                            : entree(QStringLiteral("watched"), QStringLiteral("check_circle"),
                                     textes(f).detailMarkAsWatched()));
        if (v.progression)
            premier.append(entree(QStringLiteral("restart"), QStringLiteral("replay"),
                                  textes(f).detailPlayFromBeginning()));
    }
    QVariantList second;
    if (fiche_->versions.size() >= 2)
        for (const VodItem &ver : fiche_->versions) {
            const QString libelle = v.libellesDesVersions.contains(ver.id) ? v.libellesDesVersions.value(ver.id)
                                                                           : versionLabel(ver.versionLabel);
            second.append(entree(QStringLiteral("version:") + QString::number(ver.id), QStringLiteral("translate"),
                                 QStringLiteral("Version ") + libelle, ver.id == fiche_->version.id));
        }
    // Starts at the second trailer, numbered from 0. With three trailers the values are "ba:0" and
    // "ba:1", and choisir adds 1 to reach trailers 1 and 2 of the list.
    for (qsizetype i = 1; i < v.bandesAnnonces.size(); ++i)
        second.append(entree(QStringLiteral("ba:") + QString::number(i - 1), QStringLiteral("play_circle"),
                             v.nomsDesBandesAnnonces.value(i)));
    if (resumeDeborde_)
        second.append(entree(QStringLiteral("resume"), QStringLiteral("notes"), textes(f).detailReadSynopsis()));

    QVariantList menu = premier;
    // Separates two groups that both exist, so the menu neither starts nor ends with this line.
    if (!premier.isEmpty() && !second.isEmpty())
        menu.append(separateur());
    menu.append(second);
    // With a profile the first group holds at least the watched entry, so this separator always
    // has something above it.
    if (profil && dl && dl->status != DownloadStatus::erreur) {
        menu.append(separateur());
        menu.append(entreeDl);
    }
    return menu;
}

void MovieDetailPageState::choisir(const QString &valeur)
{
    if (!fiche_)
        return;
    if (valeur.startsWith(u"version:")) {
        bool ok = false;
        const qint64 id = valeur.mid(8).toLongLong(&ok);
        // An identifier that is not a number clears the choice. The version is part of the record
        // key, so the request that follows reads the record of the version picked.
        versionChoisie_ = ok ? std::optional<qint64>(id) : std::nullopt;
        apresLeGeste();
        return;
    }
    if (valeur.startsWith(u"ba:")) {
        bool ok = false;
        int j = valeur.mid(3).toInt(&ok);
        if (!ok)
            j = 0;
        ouvrirBandeAnnonce(j + 1);
        return;
    }
    if (valeur == u"resume") {
        ouvrirLeResume();
        return;
    }
    // What remains plays, marks or downloads for a profile, so it is ignored without one.
    if (profilActif())
        auto tache = choixDuPlus(valeur);
}

QCoro::Task<> MovieDetailPageState::choixDuPlus(QString valeur)
{
    Conteneur *k = conteneur();
    if (!k || !fiche_)
        co_return;
    const auto &profil = k->lire(activeProfileProvider);
    if (!profil)
        co_return;
    Repo &repo = k->lire(repoProvider);
    const VodItem version = fiche_->version;
    const QString cleDeLecture = vodKey(version);
    if (valeur == u"restart") {
        // The position is cleared before playback is requested, so that the film starts from the
        // beginning.
        repo.clearProgress(profil->id, QStringLiteral("vod"), cleDeLecture);
        lire();
    } else if (valeur == u"watched") {
        // Reverses the record's own mark; a film without any progress counts as unwatched and
        // becomes watched.
        const bool vu = fiche_->progression && fiche_->progression->watched;
        repo.markWatched(profil->id, QStringLiteral("vod"), cleDeLecture, !vu);
        apresLeGeste();
    } else if (valeur == u"download") {
        DownloadManager *d = telechargements();
        if (!d)
            co_return;
        // Read again here rather than taken from the menu, because the transfer may have moved on
        // since it opened. A failed download is retried, a missing one queued, and any other
        // removed, which covers both cancelling and deleting.
        const auto dl = d->of(QStringLiteral("vod"), cleDeLecture);
        if (dl && dl->status == DownloadStatus::erreur) {
            d->retry(QStringLiteral("vod"), cleDeLecture);
        } else if (!dl) {
            // Nothing is queued when the repository gives no address for this version.
            if (const auto adresse = repo.remoteVodUrl(version))
                d->enqueue({.container = version.container,
                            .groupKey = version.groupKey,
                            .itemKey = cleDeLecture,
                            .itemType = QStringLiteral("vod"),
                            .subtitle = version.versionLabel,
                            .title = version.cleanName,
                            .url = *adresse});
        } else {
            d->remove(QStringLiteral("vod"), cleDeLecture);
        }
        reconstruire();
    }
}

void MovieDetailPageState::ouvrirBandeAnnonce(int i)
{
    const ValeursDuFilm v = valeursDuFilm(fiche_, apercuPourLesSecours(), francais());
    // The list is computed again from the current record, so an index from an older menu may no
    // longer exist.
    if (i < 0 || i >= v.bandesAnnonces.size())
        return;
    quelso::ouvrirBandeAnnonce(page_, v.bandesAnnonces[i].key);
}

void MovieDetailPageState::ouvrirLeResume()
{
    if (!page_)
        return;
    // Takes the texts of the last built view, so the dialog shows the synopsis the page is
    // showing.
    ouvrirResumeComplet(page_, vue_.synopsis, vue_.titre);
}

void MovieDetailPageState::retourner()
{
    TorvRouteur *r = TorvRouteur::instance();
    // A page opened without history behind it has nothing to pop and goes to the home route.
    if (r->canPop())
        r->pop();
    else
        r->go(QStringLiteral("/"));
}

void MovieDetailPageState::rechercher() { TorvRouteur::instance()->go(QStringLiteral("/search")); }

void MovieDetailPageState::ouvrirPersonne(const QString &nom) { ouvrirLaPersonne(nom); }

void MovieDetailPageState::basculerDistribution()
{
    distributionDepliee_ = !distributionDepliee_;
    emit change();
}

void MovieDetailPageState::basculerSimilaires()
{
    similairesDeplies_ = !similairesDeplies_;
    emit change();
}

} // namespace quelso
