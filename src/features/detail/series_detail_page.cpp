/*
 * Drives a series record page: it reads the record, probes the panel for episodes, enriches the
 * metadata, carries out the viewer's gestures and derives one view record from the result.
 * ouvrir() takes the record from memory or starts demander(); an installed answer goes through
 * rebatir() and then apresLaReponse(), whose enrichment and probe can replace the record and build
 * again. The coroutines carry vivant_, which the destructor sets to false, to learn after a wait
 * whether the page is gone. Gestures change the record or the page's own choices (version, season,
 * revealed episodes), then rebuild the view.
 */
#include "features/detail/series_detail_page.h"
#include "core/texte_sans_balises.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/poussee_attendue.h"
#include "app/router.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/demandes/cles_des_demandes.h"
#include "data/demandes/episodes_de_fiche.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/etat/memoires.h"
#include "data/etat/pages.h"
#include "app/mesure_arrivee.h"
#include "features/detail/chemin_ecrit.h"
#include "features/detail/fiche_plein_cadre.h"
#include "features/detail/gestes_de_fiche.h"
#include "widgets/lecture_sous_la_porte.h"
#include "widgets/ouverture_des_fiches.h"
#include "widgets/regles_fiche.h"
#include "features/detail/regles_plein_cadre.h"
#include "features/detail/regles_sections.h"
#include "features/detail/sections_de_fiche.h"
#include "features/detail/titre_de_fiche.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/instrument.h"
#include "data/metadata/oeuvre_a_enrichir.h"
#include "platform/horloge_images.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <algorithm>

namespace quelso {

namespace {

// Without a localisation instance the page's texts are French.
bool francais() { return !L10n::instance() || L10n::instance()->francais(); }


// `coche` serves twice: it ticks the line and asks for the menu's initial focus on it.
LigneDeMenu entree(const QString &valeur, const QString &icone, const QString &texte, bool coche = false)
{
    return {.texte = texte, .valeur = valeur, .hauteur = 46, .coche = coche, .icone = icone, .focusInitial = coche};
}

// The label of the chosen version as the metadata line and the menu show it.
QList<QPair<qint64, LibelleDeVersion>> libellesDansLOrdre(const FicheSerie &f, bool fr)
{
    // The hash has no order of its own, so walking the versions restores the record's order. A
    // version absent from the hash gets an empty text instead of being skipped, which keeps one
    // pair per version.
    const QHash<qint64, QString> libelles = displayLabels(f.versions, f.comptes, fr);
    QList<QPair<qint64, LibelleDeVersion>> liste;
    for (const SeriesItem &v : f.versions)
        liste.append({v.id, libelles.value(v.id)});
    return liste;
}

// From the best label to the plainest: the clear one worked out across the versions, the version's
// own, then "Standard". An empty text counts as missing at both steps, so the result is never
// blank.
QString libelleDeVersion(const QHash<qint64, QString> &clairs, const SeriesItem &v)
{
    if (const auto it = clairs.constFind(v.id); it != clairs.constEnd() && !it->isEmpty())
        return *it;
    if (v.versionLabel && !v.versionLabel->isEmpty())
        return *v.versionLabel;
    return QStringLiteral("Standard");
}

QHash<qint64, QString> libellesClairs(const FicheSerie &f, bool fr)
{
    QHash<qint64, QString> clairs;
    for (const auto &[id, libelle] : libellesDeVersionClairs(fr, libellesDansLOrdre(f, fr)))
        clairs.insert(id, libelle);
    return clairs;
}

} // namespace

SeriesDetailPageState::SeriesDetailPageState(QObject *parent)
    : QObject(parent)
    , conteneur_(conteneurCourant())
    , minuteries_(&minuteriesDuFil())
{
    // Asks the question in a dialog and lets a coroutine wait for the answer. With no item to
    // attach the dialog to, the answer is no.
    confirmation_ = [this](bool toutVu, qint64 nombre, QString profil, QString serie) -> QCoro::Task<bool> {
        QPointer<QQuickItem> contexte = contexte_;
        if (!contexte)
            co_return false;
        // Shared with the dialog's callback, since the answer can come long after the call that
        // shows the dialog has returned.
        auto promesse = std::make_shared<QPromise<bool>>();
        QFuture<bool> reponse = promesse->future();
        promesse->start();
        const bool montre = quelso::confirmerToutVu(contexte, toutVu, nombre, profil, serie, [promesse](bool oui) {
            promesse->addResult(oui);
            promesse->finish();
        });
        // When the dialog was not shown no answer is expected, so the future is not awaited and
        // the gesture counts as refused.
        if (!montre)
            co_return false;
        const bool oui = co_await reponse;
        co_return oui;
    };
    // The texts of the page follow the active language.
    if (L10n *l = L10n::instance())
        connect(l, &L10n::langueChangee, this, [this] { rebatir(); });
    rebatir();
}

SeriesDetailPageState::~SeriesDetailPageState()
{
    *vivant_ = false;
    // The retry timer and the container's listeners live outside the page and their callbacks
    // capture `this`, so both are withdrawn here.
    annulerLaResonde();
    if (Conteneur *k = conteneur())
        for (quint64 e : ecoutes_)
            k->oublierEcoute(e);
}

Conteneur *SeriesDetailPageState::conteneur() const
{
    // The pointer kept since construction goes through conteneurVivant() at each use. The callers
    // here take null as "no container" and stop or fall back.
    return conteneurVivant(conteneur_);
}

FournisseurDeContexte SeriesDetailPageState::contexte() const
{
    Conteneur *k = conteneur();
    return k ? contexteCourant(*k) : FournisseurDeContexte{};
}

void SeriesDetailPageState::setPk(qint64 pk)
{
    // The number is read when ouvrir() and demander() build their key and request, so it needs its
    // value before componentComplete() runs.
    if (pk_ == pk)
        return;
    pk_ = pk;
    emit parametresChange();
}

QVariant SeriesDetailPageState::apercu() const
{
    return apercu_ ? QVariant::fromValue(*apercu_) : QVariant();
}

void SeriesDetailPageState::setApercu(const QVariant &apercu)
{
    // Another kind of value opens the record without a preview.
    if (apercu.metaType() == QMetaType::fromType<ApercuFiche>())
        apercu_ = apercu.value<ApercuFiche>();
    else
        apercu_.reset();
    emit parametresChange();
    rebatir();
}

void SeriesDetailPageState::componentComplete()
{
    // The item that dialogs and messages attach to. The QML parent serves until a gesture brings
    // an item of its own.
    if (!contexte_)
        contexte_ = qobject_cast<QQuickItem *>(parent());
    ouvrir();
}

std::optional<qint64> SeriesDetailPageState::profilActif() const
{
    Conteneur *k = conteneur();
    if (!k)
        return std::nullopt;
    const std::optional<Profile> &p = k->lire(activeProfileProvider);
    return p ? std::optional<qint64>(p->id) : std::nullopt;
}

QString SeriesDetailPageState::nomDuProfil() const
{
    Conteneur *k = conteneur();
    if (!k)
        return {};
    const std::optional<Profile> &p = k->lire(activeProfileProvider);
    return p ? p->name : QString();
}

QString SeriesDetailPageState::cle() const
{
    // Profile and version are part of the key, so changing either one leads to another entry in
    // memory. An empty version means that none was picked in the menu.
    return cleDeFiche(u"serie", pk_, profilActif(), versionChoisie_);
}

void SeriesDetailPageState::lancer(QCoro::Task<> tache, const char *nom)
{
    // The task and its name are parameters, not captures: parameters live in the coroutine's frame
    // until it ends, while the lambda object is gone as soon as this call returns. Nobody awaits a
    // launched task, so its exceptions end here as a journal line.
    [](QCoro::Task<> t, QString quoi) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("fiche serie: ") + quoi + QStringLiteral(" interrompu - ") + typeDeLErreur(e));
        } catch (...) {
            torvJournal(QStringLiteral("fiche serie: ") + quoi + QStringLiteral(" interrompu"));
        }
    }(std::move(tache), QString::fromLatin1(nom));
}

// ---- Opening and reads -------------------------------------------------------------------

void SeriesDetailPageState::ouvrir()
{
    // Opening happens once, or the listeners below would be registered twice.
    if (ouvert_)
        return;
    ouvert_ = true;
    Conteneur *k = conteneur();
    if (!k) {
        ficheIntrouvable_ = true;
        rebatir();
        return;
    }
    const std::optional<FicheSerie> enMemoire = k->lire(memoireFichesProvider).enMemoire<FicheSerie>(cle());
    mesure_ = MesureArrivee::demarrer(QStringLiteral("/series/") + QString::number(pk_), enMemoire.has_value());
    // The record depends on the active profile through its key, so a change of profile needs
    // another read.
    ecoutes_ << k->ecouter(activeProfileProvider, [this](const std::optional<Profile> &, const std::optional<Profile> &) {
        lancer(demander(), "relecture");
    });
    // A catalogue change while the page is open: the similar rail builds again.
    ecoutes_ << k->ecouter(catalogVersionProvider, [this](const int &, const int &) {
        // The work is queued to run after the notification has returned, and the page may be
        // destroyed in between, hence the guarded pointer. Before the rows are mounted there is
        // nothing to refresh: programmerLesRangees() will build the rail with the catalogue
        // version of that moment.
        QPointer<SeriesDetailPageState> soi = this;
        QMetaObject::invokeMethod(
            this,
            [soi] {
                if (!soi || !*soi->vivant_ || !soi->conteneur() || !soi->rangeesMontees_)
                    return;
                soi->batirLeRail();
                emit soi->change();
            },
            Qt::QueuedConnection);
    });
    ecoutes_ << k->ecouter(watchVersionProvider, [this](const int &, const int &) {
        // The flag is raised by apresLeGeste() when writes were still waiting, since the read made
        // right after the gesture may have missed them. It stays up as long as writes remain, so
        // the next change reads again too.
        if (!relireAuProchainVu_)
            return;
        Conteneur *c = conteneur();
        relireAuProchainVu_ = c && ecrituresEnAttente(*c);
        lancer(demander(true), "relecture");
    });
    // A record from memory is shown without a read, then goes through the same follow-up steps as
    // a fresh answer.
    if (enMemoire) {
        fiche_ = *enMemoire;
        ++revisionDeFiche_;
        rebatir();
        apresLaReponse(*fiche_);
    } else {
        rebatir();
        lancer(demander(), "lecture");
    }
}

// Reads the record of the current version and profile and installs it. Each call takes a new
// generation number and an overtaken answer is dropped: with reads 4 and 5 under way, the answer
// to 4 finds generation_ at 5 and is ignored. `fraiche` forgets the entry in memory first, so that
// the stored record is not served again.
QCoro::Task<> SeriesDetailPageState::demander(bool fraiche)
{
    Conteneur *k = conteneur();
    if (!k)
        co_return;
    const std::shared_ptr<bool> vivant = vivant_;
    const int g = ++generation_;
    // Copied before the wait, so that the request matches the key computed here even if the viewer
    // changes version or profile meanwhile.
    const std::optional<qint64> profil = profilActif();
    const std::optional<qint64> version = versionChoisie_;
    const QString cleDeLaFiche = cle();
    MemoireFiches &memoire = k->lire(memoireFichesProvider);
    if (fraiche)
        memoire.oublier(cleDeLaFiche);
    QFuture<std::optional<FicheSerie>> lecture = memoire.obtenir<DemandeFicheSerie>(
        cleDeLaFiche, [pk = pk_, version, profil](bool prechargement) {
            return DemandeFicheSerie{.pk = pk, .versionPk = version, .profileId = profil, .prechargement = prechargement};
        });
    std::optional<FicheSerie> reponse = co_await lecture;
    if (!*vivant || generation_ != g)
        co_return;
    fiche_ = std::move(reponse);
    ++revisionDeFiche_;
    ficheIntrouvable_ = !fiche_.has_value();
    rebatir();
    if (fiche_) {
        if (mesure_)
            mesure_->donneesArrivees();
        apresLaReponse(*fiche_);
    }
}

// Runs after each record taken from memory or from a read, so its steps must bear repetition:
// groupeEnrichi_ stops a second enrichment, versionEnSondage_ and versionSondee_ a second probe.
// Without these marks the fresh read that ends a probe would start another one.
void SeriesDetailPageState::apresLaReponse(const FicheSerie &fiche)
{
    lancer(enrichirSiBesoin(fiche), "enrichissement");
    lancer(sonderLePanel(fiche), "sonde");
    poserLeCadreSurLeBouton(fiche);
}

void SeriesDetailPageState::poserLeCadreSurLeBouton(const FicheSerie &fiche)
{
    if (fiche.episodes.empty())
        return;
    // The page checks the viewer's gesture and the focus after its next frame.
    cadreAttendu_ = true;
    emit cadreSurLeBouton();
}

// ---- Probing the panel ----------------------------------------------------------------------

bool SeriesDetailPageState::sondage() const
{
    return fiche_ && versionEnSondage_ == fiche_->version.id;
}

// The result kept is that of the version probed last, so an old failure no longer shows once the
// viewer has moved to another version.
bool SeriesDetailPageState::sondeEchouee() const
{
    return fiche_ && versionSondee_ == fiche_->version.id && derniereSonde_ && derniereSonde_->panelMuet;
}

// Fetches the chosen version's episodes from the panel, then reads the record again.
// versionEnSondage_ names the version during the fetch and versionSondee_ after it; either one
// turns a second call away. The record is taken by value because fiche_ can be replaced during a
// wait.
QCoro::Task<> SeriesDetailPageState::sonderLePanel(FicheSerie fiche)
{
    const SeriesItem v = fiche.version;
    if (versionEnSondage_ == v.id || versionSondee_ == v.id)
        co_return;
    Conteneur *k = conteneur();
    if (!k)
        co_return;
    const std::shared_ptr<bool> vivant = vivant_;
    // A fresh list needs no probe, so the other versions are loaded right away. Neither mark is
    // set on this path, and a later call for the same version passes here again.
    if (listeDEpisodesFraiche(v)) {
        QCoro::Task<> voisines = prefetchSiblings(std::move(fiche));
        co_await std::move(voisines);
        co_return;
    }
    versionEnSondage_ = v.id;
    // With no episode to show, the view is rebuilt at once to say that a probe is under way. With
    // episodes in hand, the probe starts without disturbing the page.
    if (fiche.episodes.empty())
        rebatir();
    QCoro::Task<EpisodesRecus> sonde = chargerEpisodesDeFiche(
        k->lire(lecteurDeGesteProvider), contexte(), v, fiche.source,
        OptionsEpisodesDeFiche{.ecrivainPatient = &k->lire(executeurDeFondProvider), .enBase = fiche.episodes});
    EpisodesRecus r = co_await std::move(sonde);
    if (!*vivant)
        co_return;
    // A held answer is not a result, so another attempt is armed. The delay is asked for before
    // the count goes up: the first held answer after a reset uses attempt 0, the next one attempt
    // 1.
    if (r.raison == kReponseTenue) {
        // The retry keeps the version marked as being probed.
        const std::chrono::seconds delai = delaiDeResonde(essaisTenus_);
        ++essaisTenus_;
        armerLaResonde(v.id, delai);
        co_return;
    }
    essaisTenus_ = 0;
    versionEnSondage_.reset();
    const bool muet = r.panelMuet;
    derniereSonde_ = std::move(r);
    versionSondee_ = v.id;
    // A mute panel brought nothing to read back, so a rebuild is enough to show the failure.
    // Otherwise the episodes come through a fresh read, which rebuilds the view itself.
    if (muet) {
        rebatir();
    } else {
        QCoro::Task<> relecture = demander(true);
        co_await std::move(relecture);
        if (!*vivant)
            co_return;
    }
    // Uses fiche_ and not the parameter, which dates from before the fresh read.
    if (fiche_) {
        QCoro::Task<> voisines = prefetchSiblings(*fiche_);
        co_await std::move(voisines);
    }
}

void SeriesDetailPageState::armerLaResonde(qint64 version, std::chrono::milliseconds delai)
{
    // Arming replaces a retry still waiting, so one timer number is enough. The callback clears
    // that number before going on, since the timer has fired and there is nothing left to cancel.
    annulerLaResonde();
    minuterieDeResonde_ = minuteries_->armer(delai, [this, version, vivant = vivant_] {
        if (!*vivant)
            return;
        minuterieDeResonde_.reset();
        surResonde(version);
    });
}

void SeriesDetailPageState::annulerLaResonde()
{
    if (minuterieDeResonde_) {
        minuteries_->annuler(*minuterieDeResonde_);
        minuterieDeResonde_.reset();
    }
}

void SeriesDetailPageState::surResonde(qint64 version)
{
    // The mark was kept through the held answer; unless it is lifted here, sonderLePanel() would
    // take the version as still being probed and return at once.
    if (versionEnSondage_ == version)
        versionEnSondage_.reset();
    // A retry for a version the viewer has left is dropped.
    if (fiche_ && fiche_->version.id == version)
        lancer(sonderLePanel(*fiche_), "sonde");
    else
        rebatir();
}

void SeriesDetailPageState::resonderLePanel()
{
    // Clearing the probed version is what lets sonderLePanel() run again. While a probe is under
    // way or a held answer waits for its timer, the mark is still set and this call does nothing.
    if (!fiche_ || versionEnSondage_ == fiche_->version.id)
        return;
    derniereSonde_.reset();
    versionSondee_.reset();
    lancer(sonderLePanel(*fiche_), "sonde");
}

// Loads the episodes of other versions ahead of a switch, within a budget for the page's life. If
// the limit were 3 and 2 versions had been tried, `reste` would be 1 and the first suitable
// version alone would be taken. Suitable means not the one shown, without a load date and not
// tried yet.
QCoro::Task<> SeriesDetailPageState::prefetchSiblings(FicheSerie fiche)
{
    const int reste = kVersionsPrechargeesMax - int(versionsPrechargees_.size());
    if (reste <= 0)
        co_return;
    std::vector<SeriesItem> voisines;
    for (const SeriesItem &s : fiche.versions) {
        if (int(voisines.size()) >= reste)
            break;
        if (s.id != fiche.version.id && !s.episodesLoadedAt && !versionsPrechargees_.contains(s.id))
            voisines.push_back(s);
    }
    if (voisines.empty())
        co_return;
    // Each sibling is tried once per page life, whatever comes of it.
    for (const SeriesItem &s : voisines)
        versionsPrechargees_.insert(s.id);
    const std::shared_ptr<bool> vivant = vivant_;
    // The versions go one after the other. They were marked above, before the first wait, because
    // a fresh read below can lead back here through sonderLePanel() and would pick the same ones
    // again.
    for (const SeriesItem &s : voisines) {
        Conteneur *k = conteneur();
        if (!*vivant || !k)
            co_return;
        QFuture<std::optional<std::optional<Source>>> demandeSource =
            k->lire(lecteurDeGesteProvider).demander(DemandeSourceDeLaSerie{.sourceId = s.sourceId}, contexte()());
        std::optional<std::optional<Source>> source = co_await demandeSource;
        k = conteneur();
        if (!*vivant || !k)
            co_return;
        // An unanswered request and an answer without a source both reach the loader as an absent
        // source.
        QCoro::Task<EpisodesRecus> chargement = chargerEpisodesDeFiche(
            k->lire(lecteurDeGesteProvider), contexte(), s, source ? *source : std::optional<Source>{});
        EpisodesRecus r = co_await std::move(chargement);
        if (!*vivant)
            co_return;
        if (!r.panelMuet) {
            QCoro::Task<> relecture = demander(true);
            co_await std::move(relecture);
        }
    }
}

// ---- Enrichment -------------------------------------------------------------------------------

QCoro::Task<> SeriesDetailPageState::enrichirSiBesoin(FicheSerie fiche)
{
    const SeriesItem v = fiche.version;
    const QString groupe = v.groupKey;
    // The mark is set before the age check and the request, so further reads of the same group
    // stop here whatever came of the first try.
    if (groupeEnrichi_ == groupe)
        co_return;
    groupeEnrichi_ = groupe;
    if (metadonneesCourantes(fiche.tmdb, maintenantLocal().toSecsSinceEpoch()))
        co_return;
    Conteneur *k = conteneur();
    if (!k)
        co_return;
    const std::shared_ptr<bool> vivant = vivant_;
    TmdbClient &tmdb = k->lire(tmdbProvider);
    if (fiche.tmdb.existe)
        tmdb.prendreEnMemo(QStringLiteral("tv"), groupe, true, fiche.tmdb.fetchedAt, fiche.tmdb.info);
    QCoro::Task<std::optional<TmdbInfo>> enrichi = tmdb.enrich(QStringLiteral("tv"), groupe, v.cleanName, v.year, true);
    std::optional<TmdbInfo> info = co_await std::move(enrichi);
    k = conteneur();
    if (!*vivant || !k || !fiche_ || fiche_->version.id != v.id)
        co_return;
    // The answer is set on the record as it stands now, not on the copy this call began with,
    // since a read may have replaced it meanwhile. The date is written even when no information
    // came back. The memory receives the same record, so that it does not keep the one without
    // this answer.
    FicheSerie copie = fiche_->copie(ChangementsDeFiche{
        .tmdb = FicheTmdb{.existe = true, .fetchedAt = maintenantLocal().toSecsSinceEpoch(), .info = std::move(info)}});
    k->lire(memoireFichesProvider).garder(cle(), std::any(copie));
    fiche_ = std::move(copie);
    ++revisionDeFiche_;
    rebatir();
}

// ---- After a gesture --------------------------------------------------------------------------

void SeriesDetailPageState::apresLeGeste(std::optional<bool> favori)
{
    // The new favourite is set on the held record at once, so that the rebuild shows it without
    // waiting for the read.
    if (favori && fiche_)
        fiche_ = fiche_->copie(ChangementsDeFiche{.favori = *favori});
    // Every gesture renews the record's revision, changed or not: its marks may have moved.
    ++revisionDeFiche_;
    rebatir();
    lancer(demander(true), "relecture");
    if (Conteneur *k = conteneur(); k && ecrituresEnAttente(*k))
        relireAuProchainVu_ = true;
}

// ---- The episodes section's share -------------------------------------------------------------

std::optional<qint64> SeriesDetailPageState::saisonChoisie() const
{
    // The viewer's choice wins. Without one, the season is that of the episode the main button
    // would play, if it is above 0; a main episode in season 0 gives no answer.
    if (saisonChoisie_)
        return saisonChoisie_;
    if (!fiche_)
        return std::nullopt;
    const LecturesDeLaSerie l = lecturesDeLaSerie(*fiche_);
    if (l.principal && l.principal->season > 0)
        return l.principal->season;
    return std::nullopt;
}

void SeriesDetailPageState::choisirSaison(qint64 saison, bool changee)
{
    saisonChoisie_ = saison;
    if (changee)
        episodesReveles_.clear();
    rebatir();
}

void SeriesDetailPageState::revelerEpisode(const QString &cle, bool montre)
{
    if (montre)
        episodesReveles_.insert(cle);
    else
        episodesReveles_.remove(cle);
    rebatir();
}

// ---- Actions ---------------------------------------------------------------------------------

QCoro::Task<> SeriesDetailPageState::lireLaSuite(Episode episode)
{
    Conteneur *k = conteneur();
    if (!k)
        co_return;
    const std::shared_ptr<bool> vivant = vivant_;
    QCoro::Task<> passage = passerSousLaPorte(
        k->lire(porteDesLecturesProvider),
        [this, vivant, episode]() -> QCoro::Task<> {
            // The gate may run this after the page has gone, so life is checked before a member is
            // touched.
            if (!*vivant)
                co_return;
            QCoro::Task<> lecture = lectureSansPorte(episode);
            co_await std::move(lecture);
        },
        QStringLiteral("lecture"));
    co_await std::move(passage);
}

// Prepares and opens the player without taking the launch gate. reprendreDuDebut() calls it from
// inside its own passage, which keeps the clearing of the progress and the launch together under
// one gate.
QCoro::Task<> SeriesDetailPageState::lectureSansPorte(Episode episode)
{
    Conteneur *k = conteneur();
    if (!k || !fiche_)
        co_return;
    const std::shared_ptr<bool> vivant = vivant_;
    QCoro::Task<IssueDeLecture> charge = chargeDeLEpisodeDepuis(*k, fiche_->version, episode, profilActif());
    IssueDeLecture issue = co_await std::move(charge);
    if (!*vivant)
        co_return;
    if (issue.charge) {
        openPlayer(*issue.charge);
    } else if (issue.introuvable && contexte_) {
        torvMessage(contexte_, textes(francais()).guideThisProviderIsNoLonger());
    }
}

void SeriesDetailPageState::openPlayer(const PlayLoad &charge)
{
    // Revealed episodes last until a player opens; the spoiler guard then covers them again.
    episodesReveles_.clear();
    emit lecteurOuvert();
    rebatir();
    // The fresh read after the player closes is a continuation of its own:
    // the launch gate is free as soon as the player is pushed.
    lancer(
        [](SeriesDetailPageState *page, PlayLoad charge, std::shared_ptr<bool> vivant) -> QCoro::Task<> {
            // This waits for as long as the player stays open. The page may be destroyed by then,
            // so `page` is used after the check and not before.
            QCoro::Task<> lecteur = pousserEtAttendre(QStringLiteral("/player"), QVariant::fromValue(charge));
            co_await std::move(lecteur);
            if (!*vivant)
                co_return;
            QCoro::Task<> relecture = page->demander(true);
            co_await std::move(relecture);
        }(this, charge, vivant_),
        "retour du lecteur");
}

QCoro::Task<> SeriesDetailPageState::reprendreDuDebut(std::optional<Episode> episode)
{
    Conteneur *k = conteneur();
    const std::optional<qint64> profil = profilActif();
    if (!k || !fiche_ || !profil)
        co_return;
    // The menu gives no episode, and the one the main button would play is taken.
    if (!episode)
        episode = lecturesDeLaSerie(*fiche_).principal;
    if (!episode)
        co_return;
    const std::shared_ptr<bool> vivant = vivant_;
    const Episode principal = *episode;
    QCoro::Task<> passage = passerSousLaPorte(
        k->lire(porteDesLecturesProvider),
        [this, vivant, principal, profil]() -> QCoro::Task<> {
            Conteneur *c = conteneur();
            if (!*vivant || !c)
                co_return;
            // Cleared before the launch, so that the old position is gone when the playback is
            // prepared.
            c->lire(repoProvider).clearProgress(*profil, QStringLiteral("episode"), episodeKey(principal));
            QCoro::Task<> lecture = lectureSansPorte(principal);
            co_await std::move(lecture);
        },
        QStringLiteral("reprise du debut"));
    co_await std::move(passage);
}

QCoro::Task<> SeriesDetailPageState::marquerToutVu()
{
    const std::optional<qint64> profil = profilActif();
    if (!fiche_ || !profil)
        co_return;
    const std::shared_ptr<bool> vivant = vivant_;
    // The direction, the group and the episode keys are fixed before the question. What is written
    // is then what the viewer was asked about, even if a read replaces the record while the dialog
    // is open. With everything watched, toutVu is true and the call writes false, which takes the
    // marks away.
    const LecturesDeLaSerie l = lecturesDeLaSerie(*fiche_);
    const bool toutVu = l.toutVu;
    const SeriesItem v = fiche_->version;
    QStringList cles;
    for (const Episode &e : fiche_->episodes)
        cles << episodeKey(e);
    QCoro::Task<bool> question = confirmation_(toutVu, qint64(fiche_->episodes.size()), nomDuProfil(), v.cleanName);
    const bool oui = co_await std::move(question);
    Conteneur *k = conteneur();
    if (!oui || !*vivant || !k)
        co_return;
    k->lire(repoProvider).markEpisodesWatched(*profil, cles, v.groupKey, !toutVu);
    apresLeGeste();
}

void SeriesDetailPageState::lirePrincipal(QQuickItem *contexte)
{
    if (contexte)
        contexte_ = contexte;
    if (!fiche_)
        return;
    const LecturesDeLaSerie l = lecturesDeLaSerie(*fiche_);
    if (l.principal)
        lancer(lireLaSuite(*l.principal), "lecture");
}

void SeriesDetailPageState::basculerFavori()
{
    Conteneur *k = conteneur();
    const std::optional<qint64> profil = profilActif();
    if (!k || !fiche_ || !profil)
        return;
    // Read from the view, which already counts a write still waiting, so two quick presses go from
    // false to true and back. The repository receives the state before the press, apresLeGeste()
    // the state after it.
    const bool favori = vue_.favori;
    k->lire(repoProvider).toggleFavorite(*profil, QStringLiteral("series_group"), fiche_->version.groupKey, favori);
    apresLeGeste(!favori);
}

QList<TmdbVideo> SeriesDetailPageState::bandesAnnonces() const
{
    if (!fiche_ || !fiche_->tmdb.info)
        return {};
    const TmdbInfo &info = *fiche_->tmdb.info;
    if (!info.trailers.isEmpty())
        return info.trailers;
    // A lone key becomes a list of one unnamed trailer, so that callers deal with a single form.
    if (info.trailerKey && !info.trailerKey->isEmpty())
        return {TmdbVideo{*info.trailerKey, std::nullopt}};
    return {};
}

// Builds two groups: the marks of the series, which need a profile, then versions, further
// trailers and the synopsis. The values are what choisir() takes apart again, such as "version:12"
// or "ba:1", so both methods must change together.
QList<LigneDeMenu> SeriesDetailPageState::entreesDuMenu(bool resumeDeborde) const
{
    const bool fr = francais();
    const bool avecProfil = profilActif().has_value();
    QList<LigneDeMenu> premier;
    QList<LigneDeMenu> second;
    if (fiche_) {
        const LecturesDeLaSerie l = lecturesDeLaSerie(*fiche_);
        if (avecProfil) {
            if (l.toutVu)
                premier << entree(QStringLiteral("watched-all"), QStringLiteral("remove_done"),
                                  textes(fr).detailMarkAllUnwatchedMenu());
            else
                premier << entree(QStringLiteral("watched-all"), QStringLiteral("done_all"),
                                  textes(fr).detailMarkAllWatchedMenu());
            if (l.fractionDeReprise)
                premier << entree(QStringLiteral("restart"), QStringLiteral("replay"),
                                  textes(fr).detailPlayFromBeginning());
        }
        if (fiche_->versions.size() >= 2) {
            const QHash<qint64, QString> clairs = libellesClairs(*fiche_, fr);
            for (const SeriesItem &v : fiche_->versions)
                second << entree(QStringLiteral("version:") + QString::number(v.id), QStringLiteral("translate"),
                                 QStringLiteral("Version ") + libelleDeVersion(clairs, v), v.id == fiche_->version.id);
        }
        const QList<TmdbVideo> bandes = bandesAnnonces();
        QList<std::optional<QString>> noms;
        for (const TmdbVideo &b : bandes)
            noms << b.name;
        const QStringList nomsLisibles = nomsDeBandesAnnonces(fr, noms);
        // Starts at 1, leaving the first trailer out of the menu. The number stays the position in
        // the full list: three trailers give "ba:1" and "ba:2".
        for (int i = 1; i < bandes.size(); ++i)
            second << entree(QStringLiteral("ba:") + QString::number(i), QStringLiteral("movie"),
                             nomsLisibles.value(i));
    }
    if (resumeDeborde)
        second << entree(QStringLiteral("resume"), QStringLiteral("notes"),
                         textes(fr).detailReadSynopsis());
    QList<LigneDeMenu> toutes = premier;
    // The line stands between two groups that both have entries, so it cannot open or close the
    // menu.
    if (!premier.isEmpty() && !second.isEmpty())
        toutes << LigneDeMenu{.hauteur = 8, .separateur = true};
    toutes << second;
    return toutes;
}

void SeriesDetailPageState::choisir(const QVariant &valeurChoisie, QQuickItem *contexte)
{
    if (contexte)
        contexte_ = contexte;
    if (!fiche_)
        return;
    const QString valeur = valeurChoisie.toString();
    if (valeur.startsWith(u"version:")) {
        versionChoisie_ = versionDuMenu(valeur);
        // The season was picked among the episodes of the version being left. Without it,
        // saisonChoisie() follows the main episode again.
        saisonChoisie_.reset();
        // A retry still waiting belongs to the version left.
        annulerLaResonde();
        apresLeGeste();
    } else if (valeur.startsWith(u"ba:")) {
        ouvrirBandeAnnonce(bandeAnnonceDuMenu(valeur), contexte);
    } else if (valeur == u"resume") {
        ouvrirLeResume(contexte);
    } else if (profilActif()) {
        // Both entries write a profile's marks. The profile is tested again because it may have
        // changed since the menu was built.
        if (valeur == u"restart")
            lancer(reprendreDuDebut(), "reprise du debut");
        else if (valeur == u"watched-all")
            lancer(marquerToutVu(), "marque de la serie");
    }
}

void SeriesDetailPageState::ouvrirBandeAnnonce(int indice, QQuickItem *contexte)
{
    const QList<TmdbVideo> bandes = bandesAnnonces();
    // The list comes from the current record, which may differ from the one the menu was built on,
    // so the index is checked at both ends.
    if (indice >= 0 && indice < bandes.size())
        quelso::ouvrirBandeAnnonce(contexte ? contexte : contexte_.data(), bandes[indice].key);
}

void SeriesDetailPageState::ouvrirLeResume(QQuickItem *contexte)
{
    QQuickItem *ou = contexte ? contexte : contexte_.data();
    if (!ou)
        return;
    // Shows the texts of the last build, so the full synopsis is the one the page already chose
    // among its sources.
    quelso::ouvrirResumeComplet(ou, vue_.synopsis, vue_.titre);
}

void SeriesDetailPageState::retourner()
{
    // With nothing beneath this page in the history, going back leads to "/".
    TorvRouteur *r = TorvRouteur::instance();
    if (r->canPop())
        r->pop();
    else
        r->go(QStringLiteral("/"));
}

void SeriesDetailPageState::rechercher() { TorvRouteur::instance()->go(QStringLiteral("/search")); }

void SeriesDetailPageState::ouvrirPersonne(const QString &nom) { ouvrirLaPersonne(nom); }

void SeriesDetailPageState::basculerDistribution()
{
    distributionDepliee_ = !distributionDepliee_;
    emit change();
}

void SeriesDetailPageState::basculerSimilaires()
{
    similairesDeplies_ = !similairesDeplies_;
    emit change();
}

// ---- The similar-series rail ------------------------------------------------------------------

// The cast and similar rows come one frame after the first record, once per page life.
void SeriesDetailPageState::programmerLesRangees()
{
    if (rangeesMontees_ || montageProgramme_)
        return;
    montageProgramme_ = true;
    QPointer<SeriesDetailPageState> soi = this;
    horlogeDImages().apresCetteImage([soi] {
        if (!soi || !*soi->vivant_ || !soi->conteneur() || soi->rangeesMontees_)
            return;
        // Raised before the build: from now on rebatir() goes through batirLeRail() too, and a
        // catalogue change refreshes the rail.
        soi->rangeesMontees_ = true;
        soi->batirLeRail();
        emit soi->change();
    });
}

// Posters and notes of the similar series, once per distinct list.
void SeriesDetailPageState::demanderLesAffichesDesSimilaires(const std::vector<SeriesItem> &series)
{
    if (series.empty())
        return;
    QStringList cles;
    for (const SeriesItem &s : series)
        cles.append(s.groupKey);
    // The keys joined in order tell one list from another. Repeated builds with the same list stop
    // here, while a reordered one, "b|a" after "a|b", asks again.
    const QString signature = cles.join(u'|');
    if (signature == signatureDesSimilaires_)
        return;
    signatureDesSimilaires_ = signature;
    std::vector<OeuvreAEnrichir> oeuvres;
    for (const SeriesItem &s : series)
        oeuvres.push_back({s.cleanName, s.groupKey, QStringLiteral("tv"), s.year});
    QPointer<SeriesDetailPageState> soi = this;
    // The works are captured by value, since `series` belongs to a record that may be replaced
    // before the callback runs.
    horlogeDImages().apresCetteImage([soi, oeuvres] {
        if (!soi || !*soi->vivant_ || !soi->conteneur())
            return;
        try {
            soi->conteneur()->lire(tmdbWorkerProvider).ensure(oeuvres);
        } catch (const std::exception &) {
            // No enrichment worker in this run: the posters stay as they are.
        }
    });
}

// The rail's build: a catalogue change seen since the last one re-reads the
// similar part; the cards follow the shown list.
void SeriesDetailPageState::batirLeRail()
{
    Conteneur *k = conteneur();
    if (!k || !fiche_)
        return;
    instrumentImages().construit(QStringLiteral("RailSimilaires"));
    if (const std::optional<int> v = similaires_.construire(k->lire(catalogVersionProvider)))
        lancer(relireLesSimilaires(*v), "relecture des similaires");
    // The cards are laid with the titles held now; a re-read launched just above lays them again
    // if its answer is accepted.
    poserLesCartes(vue_);
}

// Titles come from similaires_, which a catalogue re-read can renew apart from the record; marks
// and saga films come from the record and are empty without one. The view is a parameter because
// rebatir() also fills one that is not installed yet.
void SeriesDetailPageState::poserLesCartes(VueDeLaSerie &vue) const
{
    MarquesDesSimilaires marques;
    if (fiche_)
        marques = {fiche_->vus, fiche_->seriesVues, fiche_->nouveauxFilms, fiche_->nouvellesSeries};
    vue.similaires =
        cartesDesSimilaires(similaires_.titres(), fiche_ ? fiche_->saga.films : std::vector<VodItem>{}, marques);
}

QCoro::Task<> SeriesDetailPageState::relireLesSimilaires(int version)
{
    Conteneur *k = conteneur();
    if (!k || !fiche_)
        co_return;
    const std::shared_ptr<bool> vivant = vivant_;
    QFuture<std::optional<std::vector<SeriesItem>>> attente = quelso::relireLesSimilaires(*k, fiche_->version, version);
    const std::optional<std::vector<SeriesItem>> reponse = co_await attente;
    // appliquer() receives the version the read was made for along with the answer. If it refuses
    // them, the cards stay as they are.
    if (!*vivant || !conteneur() || !similaires_.appliquer(version, reponse))
        co_return;
    poserLesCartes(vue_);
    emit change();
}

void SeriesDetailPageState::approcherSimilaire(int i)
{
    Conteneur *k = conteneur();
    if (!k || !fiche_ || i < 0)
        return;
    // The index runs over the series first, then the saga films. With 5 series and 2 films, 4 is
    // the last series, 5 the first film, and 7 is past the end and ignored.
    const auto &series = similaires_.titres();
    if (i < std::ssize(series))
        prechargerFicheSerie(*k, series[std::size_t(i)]);
    else if (i - std::ssize(series) < std::ssize(fiche_->saga.films))
        prechargerFicheFilm(*k, fiche_->saga.films[std::size_t(i) - series.size()]);
}

void SeriesDetailPageState::ouvrirSimilaire(int i)
{
    if (!fiche_ || i < 0)
        return;
    QQuickItem *contexte = contexte_.data();
    // Same index rule as approcherSimilaire(), so the title preloaded is the one opened.
    const auto &series = similaires_.titres();
    if (i < std::ssize(series))
        lancer(ouvrirFicheSerie(contexte, series[std::size_t(i)]), "ouverture d une fiche");
    else if (i - std::ssize(series) < std::ssize(fiche_->saga.films))
        lancer(ouvrirFicheFilm(contexte, fiche_->saga.films[std::size_t(i) - series.size()]), "ouverture d une fiche");
}

// ---- What the page shows -------------------------------------------------------------------

ApercuFiche SeriesDetailPageState::apercuCourant() const
{
    // The preview stays in use after the record has come: rebatir() prefers the record's fields
    // and fills the gaps from here.
    if (apercu_)
        return *apercu_;
    if (fiche_)
        return ApercuFiche::serie(fiche_->version);
    return ApercuFiche{};
}

// Derives the whole view from the record, the preview and the page's state, then replaces vue_ and
// announces the change. It must work with neither record nor preview, because the constructor
// calls it before either exists.
void SeriesDetailPageState::rebatir()
{
    const bool fr = francais();
    const ApercuFiche a = apercuCourant();
    const FicheSerie *f = fiche_ ? &*fiche_ : nullptr;
    const TmdbInfo *info = f && f->tmdb.info ? &*f->tmdb.info : nullptr;
    const SeriesItem *v = f ? &f->version : nullptr;
    VueDeLaSerie m;
    m.forme = f ? u"fiche"_qs : (ficheIntrouvable_ ? u"introuvable"_qs : u"chargement"_qs);

    const QString titre = v ? v->cleanName : a.titre;
    // Presence decides between the record and the preview here; whether the text is empty is
    // tested further down, where the address is used.
    const std::optional<QString> fond = v && v->backdrop ? v->backdrop : a.fond;
    const std::optional<QString> affiche = v && v->cover ? v->cover : a.visuel;
    std::optional<QString> visuel = info ? tmdbImageUrl(info->backdrop, u"original") : std::nullopt;
    if (!visuel)
        visuel = fond && !fond->isEmpty() ? visuelTmdbOriginal(fond) : affiche;
    // True when neither the metadata nor the panel has a backdrop, in which case the main picture
    // can only be a poster.
    const bool sansFond = !(info && info->backdrop && !info->backdrop->isEmpty()) && !(fond && !fond->isEmpty());
    QStringList secours;
    QStringList affiches;
    const std::optional<QString> afficheTmdb = info ? info->posterUrl() : std::nullopt;
    // The order is the order of attempts: backdrop, metadata poster, then cover. The second list
    // leaves the backdrop out; its first entry is the poster shown and the others are its
    // fallbacks.
    for (const std::optional<QString> &s : {fond, afficheTmdb, affiche})
        if (s && !s->isEmpty())
            secours << *s;
    for (const std::optional<QString> &s : {afficheTmdb, affiche})
        if (s && !s->isEmpty())
            affiches << *s;
    QString synopsis = info && info->overview && !info->overview->isEmpty() ? *info->overview : QString();
    if (synopsis.isEmpty())
        synopsis = v && v->plot && !v->plot->isEmpty() ? *v->plot : a.synopsis.value_or(QString());
    // Applied after the choice, so that all three possible sources go through it.
    synopsis = texteSansBalises(synopsis);
    // A metadata rating of 0 counts as none and gives way to the record's, then the preview's. In
    // the view, 0 stands for no rating.
    std::optional<double> note = info && info->rating && *info->rating > 0 ? info->rating : std::nullopt;
    if (!note)
        note = v && v->rating ? v->rating : a.note;
    QString annee;
    if (v && v->year)
        annee = QString::number(*v->year);
    else if (a.annee)
        annee = QString::number(*a.annee);
    else if (info && info->releaseDate) {
        bool ok = false;
        // The conversion is a test, its number is not kept: "2019-04-12" gives "2019", while a
        // date that does not begin with a number leaves the year empty.
        info->releaseDate->left(4).toInt(&ok);
        if (ok)
            annee = info->releaseDate->left(4);
    }
    m.titre = titre;
    m.visuel = visuel.value_or(QString());
    m.sansVisuel = sansFond;
    m.secours = secours;
    m.affiche = affiches.value(0);
    m.affichesDeSecours = affiches.mid(1);
    m.synopsis = synopsis;
    m.note = note.value_or(0);
    m.annee = annee;
    m.logo = info ? tmdbImageUrl(info->logo, u"w500").value_or(QString()) : QString();

    const LecturesDeLaSerie l =
        f ? lecturesDeLaSerie(*f) : LecturesDeLaSerie{};
    const bool nouveau = f && estNouveau(f->dateDeNouveaute);
    // Episodes are searched when the series itself is not new, so the two flags exclude each
    // other.
    const bool nouveauxEpisodes = f && !nouveau && std::any_of(f->episodes.begin(), f->episodes.end(), [](const Episode &e) {
                                      return estNouveau(e.addedTs);
                                  });
    m.nouveau = nouveau;
    m.nouveauxEpisodes = nouveauxEpisodes;
    m.surtitre = surtitreDeLOeuvre(fr, nouveau, true, nouveauxEpisodes);

    QStringList items;
    QStringList badges;
    if (!annee.isEmpty())
        items << annee;
    if (f) {
        QList<LibelleDeVersion> libelles;
        for (const SeriesItem &s : f->versions)
            libelles << s.versionLabel;
        // The label is shown from two versions up, when there is something to tell apart. `v`
        // points into the record and is set whenever `f` is.
        if (f->versions.size() >= 2)
            items << libelleDeVersion(libellesClairs(*f, fr), *v);
        const QualiteDesVersions q = qualiteDesVersions(libelles);
        const std::optional<QString> age = info ? badgeDAge(info->classificationPour(paysDeLUtilisateur())) : std::nullopt;
        badges = badgesDeLOeuvre(age, q.hdr || q.hdr10 || q.hdr10Plus || q.dolbyVision,
                                 languesDesVersions(libelles).marques(), q.quatreK);
    }
    if (l.saisons > 0)
        items << texteDesSaisons(l.saisons, fr);
    if (info && !info->genres.isEmpty())
        items << info->genres.mid(0, 2).join(QStringLiteral(", "));
    if (l.episodesReels > 0)
        items << L10n::of().fich8Episodes(l.episodesReels);
    m.items = items;
    m.badges = badges;

    const LibelleDeLecture libelle = libelleDeLecture(l, fr);
    m.code = l.code;
    m.libelle = libelle.libelle;
    m.reste = libelle.reste.value_or(QString());
    // -1 means nothing to resume.
    m.fraction = l.fractionDeReprise.value_or(-1);
    m.principal = l.principal.has_value();
    // The button's place is held while an episode may still come: before the record arrives, or
    // during a probe that has yet to bring one.
    m.reserver = !l.principal && (!f || sondage());
    m.bandeAnnonce = !bandesAnnonces().isEmpty();
    const std::optional<qint64> profil = profilActif();
    m.avecProfil = profil.has_value();
    bool favori = false;
    if (profil && f) {
        Conteneur *k = conteneur();
        // A favourite still waiting to be written wins over the record, which may have been read
        // before the press. Otherwise a re-read could bring the old state back for a moment.
        const std::optional<bool> enAttente =
            k ? k->lire(repoProvider).favoriAuCarnet(*profil, QStringLiteral("series_group"), v->groupKey) : std::nullopt;
        favori = enAttente.value_or(f->favori);
    }
    m.favori = favori;
    m.sondage = sondage();
    m.sondeEchouee = sondeEchouee();
    m.episodes = f ? int(f->episodes.size()) : 0;

    // The lower sections: cast, details, similar series (saga series first,
    // then similar series not among them, then the saga films).
    if (f && info) {
        QList<LibelleDeVersion> libelles;
        for (const SeriesItem &s : f->versions)
            libelles << s.versionLabel;
        SectionsDeLOeuvre sections = sectionsDeLOeuvre(fr, true, *info, libelles, f->pistes);
        m.personnes = std::move(sections.personnes);
        m.cellules = std::move(sections.cellules);
    }
    std::vector<SeriesItem> liste = f ? sagaPuisSimilaires(f->saga.series, f->similaires) : std::vector<SeriesItem>{};
    const qsizetype sagaFilms = f ? qsizetype(f->saga.films.size()) : 0;
    // Without a record the section keeps its place; with one, it needs at least one title.
    m.sectionSimilaires = !f || !liste.empty() || sagaFilms > 0;
    m.nombreDeSimilaires = int(qsizetype(liste.size()) + sagaFilms);
    // `liste` is moved away here, so the test and the count above have to come first.
    similaires_.prendre(std::move(liste), f ? int(f->saga.series.size()) : 0);
    // batirLeRail() writes into vue_, so the new view must be installed before the call. Until the
    // rows are mounted, the cards are laid straight into `m` and no catalogue re-read is started.
    if (f && rangeesMontees_) {
        vue_ = std::move(m);
        batirLeRail();
    } else {
        poserLesCartes(m);
        vue_ = std::move(m);
    }
    emit change();
    // Both calls guard themselves against repetition, so each build that has a record can make
    // them.
    if (f) {
        programmerLesRangees();
        demanderLesAffichesDesSimilaires(f->similaires);
    }
}

} // namespace quelso
