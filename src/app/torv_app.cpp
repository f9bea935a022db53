/*
 * Runs the application's life from one root item: measuring, timers and listeners start once the
 * item is complete and in a window, and disposer stops the timers and withdraws the listeners.
 * Lifecycle changes become synchronisation requests, database damage becomes a message, and a
 * settled page leads to a single update check. Services come from the current container, which is
 * first tested for existence and disposal. Work that may finish after the item is gone holds a
 * shared or guarded liveness mark and tests it before going on. At exit, sortir releases the
 * player and gives the synchronisation a bounded wait.
 */
#include "app/torv_app.h"
#include "app/fenetre_maj.h"

#include "app/conteneur_de_l_application.h"
#include "app/porte_des_profils.h"
#include "app/router.h"
#include "app/televiseur.h"
#include "app/reglages_interface.h"
#include "app/couches.h"
#include "core/dernier_geste.h"
#include "core/ecritures_de_secours.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/journal_defilement.h"
#include "core/journal.h"
#include "core/version.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/fond/isolat_de_fond.h"
#include "data/mise_a_jour/update_checker.h"
#include "data/synchro/sync_service.h"
#include "app/mesure_arrivee.h"
#include "platform/cycle_de_vie.h"
#include "platform/horloge_images.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

namespace quelso {

using namespace std::chrono_literals;

// Watches the preferences' version as well as reading the preferences, because the salon value is
// derived from them and has to follow their changes.
const Fournisseur<bool> salonProvider{"salonProvider", [](Creation &c) {
                                          c.regarder(prefsVersionProvider);
                                          const QString preference = c.lire(prefsProvider).salon();
                                          return std::make_shared<bool>(
                                              salonSelonPreference(preference, Televiseur::estTelevision()));
                                      }};

bool estTelevision() { return false; }

QVariantMap infosAppareil() { return {}; }

// Decides whether a page may be interrupted by the update window. An empty path, loading and
// profile choice refuse outright; onboarding refuses only during an import and ignores the other
// two flags. Elsewhere loading must be finished and a profile entered: "/onboarding" with no
// import gives true even when profilEntre is false.
bool pageStablePourProposer(bool chargementTermine, const QString &chemin, bool importEnCours, bool profilEntre)
{
    if (chemin.isEmpty() || chemin == QLatin1String("/chargement") || chemin == QLatin1String("/profiles"))
        return false;
    if (chemin == QLatin1String("/onboarding"))
        return !importEnCours;
    return chargementTermine && profilEntre;
}

// Tells a sleeping machine from a frozen interface by comparing two clocks over the same interval.
// A wall step up to kRetardMs, that value included, is normal, and so is a clock set backwards,
// whose step is negative. Beyond it, a small monotone step means the process was not running, and
// a wall step of kVeilleMs or more counts as sleep whatever the monotone clock says. What remains,
// both clocks late but below kVeilleMs, is a freeze.
VerdictPouls verdictPouls(qint64 murMs, qint64 pasMs)
{
    if (murMs <= PoulsDeLInterface::kRetardMs)
        return VerdictPouls::normal;
    if (pasMs < PoulsDeLInterface::kRetardMs || murMs >= PoulsDeLInterface::kVeilleMs)
        return VerdictPouls::veille;
    return VerdictPouls::gel;
}

PoulsDeLInterface::PoulsDeLInterface() : dernier_(maintenantLocal()), departNs_(monotoneNs()) {}

// Measures the time since the previous beat on both clocks, so the timer's own interval is part of
// each step. Both references move forward before the verdict; otherwise one long gap would be
// reported again at the next beat.
VerdictPouls PoulsDeLInterface::battre()
{
    const QDateTime maintenant = maintenantLocal();
    // Nanoseconds since construction, cut down to whole milliseconds: 2,500,000 ns gives 2.
    const qint64 mono = (monotoneNs() - departNs_) / 1'000'000;
    const qint64 mur = dernier_.msecsTo(maintenant);
    const qint64 pas = mono - derniereMonotone_;
    dernier_ = maintenant;
    derniereMonotone_ = mono;
    const VerdictPouls verdict = verdictPouls(mur, pas);
    if (verdict == VerdictPouls::veille)
        torvJournal(QStringLiteral("veille: ") + dureeCourte(mur)
                        + QStringLiteral(" hors service (machine endormie, pas un gel ; horloge ") + QString::number(mur)
                        + QStringLiteral("ms, monotone ") + QString::number(pas) + QStringLiteral("ms)"),
                    false);
    else if (verdict == VerdictPouls::gel)
        torvJournal(QStringLiteral("GEL interface ") + QString::number(pas) + QStringLiteral("ms (horloge ")
                    + QString::number(mur) + QStringLiteral("ms)"));
    return verdict;
}

namespace {

class FenetreMajDuProgramme final : public FenetreDeMiseAJour {
public:
    QCoro::Task<> afficher(QQuickItem *element, MiseAJour miseAJour, TorvDb &db, bool salon) override
    {
        return afficherFenetreMaj(element, std::move(miseAJour), db, salon);
    }
};

} // namespace

const Fournisseur<FenetreDeMiseAJour> fenetreDeMiseAJourProvider{
    "fenetreDeMiseAJourProvider", [](Creation &) { return std::make_shared<FenetreMajDuProgramme>(); }};

namespace {

// The in-flight texts of the executors, for the frame instrument's lines.
std::optional<QString> fondEnVol()
{
    // Runs on behalf of the frame instrument, possibly while no container exists, so a missing or
    // disposed one simply yields no text.
    Conteneur *k = conteneurCourant();
    if (!k || k->estDispose())
        return std::nullopt;
    QStringList textes;
    try {
        // existe comes before lire for each executor, so that asking for a log text does not
        // create a service nobody has used yet.
        if (k->existe(executeurDeFondProvider))
            if (auto *isolat = dynamic_cast<IsolatDeFond *>(&k->lire(executeurDeFondProvider)))
                if (auto texte = isolat->enVolPourJournal())
                    textes << *texte;
        if (k->existe(rechercheIsoleeProvider))
            if (auto texte = k->lire(rechercheIsoleeProvider).enVolPourJournal())
                textes << *texte;
        if (k->existe(lecteurDeGesteProvider))
            if (auto *isolat = dynamic_cast<IsolatDeFond *>(&k->lire(lecteurDeGesteProvider)))
                if (auto texte = isolat->enVolPourJournal())
                    textes << *texte;
    } catch (...) {
        // What was gathered is kept.
    }
    // Nothing in flight is reported as nullopt rather than as an empty string.
    if (textes.isEmpty())
        return std::nullopt;
    return textes.join(QStringLiteral(", "));
}

// Gives null both when the provider throws a standard exception and when the service is of another
// type; callers must test the result.
SyncService *serviceDeSynchro(Conteneur &k)
{
    try {
        return dynamic_cast<SyncService *>(&k.lire(syncProvider));
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The shell's language and salon preferences, read from the container of the
// run at each question (the defaults when there is none).
class ReglagesDuConteneur final : public SourceDesReglages {
public:
    QString langueApp() const override
    {
        Conteneur *k = conteneurCourant();
        return k && !k->estDispose() ? k->lire(prefsProvider).appLanguage() : QString();
    }
    QString salon() const override
    {
        Conteneur *k = conteneurCourant();
        return k && !k->estDispose() ? k->lire(prefsProvider).salon() : QStringLiteral("auto");
    }
};

// A provider that throws a standard exception, or a controller of another type, counts as no
// import running, so onboarding is then open to the update offer.
bool importEnCours(Conteneur &k)
{
    try {
        if (auto *controleur = dynamic_cast<ImportController *>(&k.lire(importProvider)))
            return controleur->etat().running;
    } catch (const std::exception &) {
    }
    return false;
}

} // namespace

// Only sets up the timers; they start in demarrer. The offer timer is single-shot because
// proposerApresLEntree rearms it itself while the page is not ready.
TorvAppState::TorvAppState(QQuickItem *parent) : QQuickItem(parent)
{
    minuteurPouls_.setInterval(1000);
    minuteurMinute_.setInterval(60'000);
    minuteurOffre_.setSingleShot(true);
    connect(&minuteurPouls_, &QTimer::timeout, this, [this] { pouls_->battre(); });
    connect(&minuteurMinute_, &QTimer::timeout, this, [] { instrumentImages().minute(); });
    connect(&minuteurOffre_, &QTimer::timeout, this, &TorvAppState::proposerApresLEntree);
}

TorvAppState::~TorvAppState() { disposer(); }

// The window may arrive before or after completion. This covers the first case and itemChange the
// second; demarre_ keeps the start from happening twice.
void TorvAppState::componentComplete()
{
    QQuickItem::componentComplete();
    if (window())
        demarrer();
}

void TorvAppState::itemChange(ItemChange changement, const ItemChangeData &valeur)
{
    QQuickItem::itemChange(changement, valeur);
    // The base class marks the item complete in componentComplete, so a window received during
    // construction is left for that method to handle.
    if (changement == ItemSceneChange && valeur.window && isComponentComplete())
        demarrer();
}

void TorvAppState::demarrer()
{
    // An item already disposed of must not start: disposer returns at once on a second call, so
    // these registrations would remain.
    if (demarre_ || dispose_)
        return;
    demarre_ = true;
    // Every pointer and key event of the window is noted, none is consumed.
    fenetre_ = window();
    if (fenetre_)
        fenetre_->installEventFilter(this);

    // Both registrations are kept in members because disposer needs them to withdraw the callbacks
    // from the shared clock.
    HorlogeDImages &horloge = horlogeDImages();
    finDImage_ = horloge.aChaqueImage([](qint64) { instrumentImages().finDeConstruction(); });
    minutages_ = horloge.surMinutages([](const std::vector<MinutageImage> &lot) {
        for (const MinutageImage &m : lot)
            mesureDefilement().image(m.vsyncUs, m.constructionMs(), m.dessinMs(), m.attenteMs());
        instrumentImages().surRapport(lot);
    });

    InstrumentImages &instrument = instrumentImages();
    instrument.poserFondEnVol(&fondEnVol);
    instrument.poserTravauxEnCours([] { return travauxLourdsEnCours().noms(); });
    MesureArrivee::poserResumeSql([](qint64 numero) { return instrumentImages().resumeSqlImage(numero); });
    instrument.alimentation();
    minuteurMinute_.start();

    pouls_ = std::make_unique<PoulsDeLInterface>();
    minuteurPouls_.start();

    // Used when no usable container exists; otherwise the delay comes from delaiMiseAJourProvider.
    std::chrono::milliseconds delai = 30s;
    if (Conteneur *k = conteneurCourant(); k && !k->estDispose()) {
        delai = k->lire(delaiMiseAJourProvider);
        // The shell's language and salon mode follow the preferences at once.
        ReglagesInterface::instance()->installerSource(std::make_shared<ReglagesDuConteneur>());
        ecoutePrefs_ =
            k->ecouter(prefsVersionProvider, [](int, int) { ReglagesInterface::instance()->signalerChangement(); });
        // The listening handle belongs to this container, so disposer compares it with the current
        // one before giving the handle back.
        conteneurDesPrefs_ = k;
    }
    minuteurOffre_.start(delai);

    // A damage found on any thread is told here, on the interface thread.
    poserEcouteDeDommage([vivant = QPointer<TorvAppState>(this)](const QString &) {
        QMetaObject::invokeMethod(qApp, [vivant] {
            if (vivant)
                vivant->surDommage();
        }, Qt::QueuedConnection);
    });
    // Covers damage reported before the listener was installed. The zero delay lets demarrer
    // finish before a message is shown.
    if (dommageSignale())
        QTimer::singleShot(0, this, &TorvAppState::surDommage);

    cycle_ = cycleDeVieCourant();
    if (cycle_)
        cycle_->ecouter(*this);

    // The profile is set after the next frame, so the database read does not hold that frame back.
    // The callback copies the shared flag and does not capture this, which works because
    // profilAuLancement needs no instance.
    horloge.apresLImageSuivante([vivant = vivant_] {
        Conteneur *k = conteneurCourant();
        if (!*vivant || !k || k->estDispose())
            return;
        try {
            k->poser(activeProfileProvider, std::optional<Profile>(profilAuLancement(k->lire(torvDbProvider))));
        } catch (const std::exception &erreur) {
            torvJournal(QStringLiteral("profil au lancement impossible (") + texteDeLErreur(erreur)
                        + QLatin1Char(')'));
        }
    });
}

void TorvAppState::surEtat(EtatDeCycle etat) { instrumentImages().fenetre(etat); }

void TorvAppState::surInactif() { demanderSynchro(QStringLiteral("application inactive")); }

void TorvAppState::surMontre() { demanderSynchro(QStringLiteral("retour au premier plan")); }

void TorvAppState::surCache() { demanderSynchro(QStringLiteral("application masquee")); }

void TorvAppState::surRedemarrage() { demanderSynchro(QStringLiteral("reprise de l application")); }

void TorvAppState::surPause() { demanderSynchro(QStringLiteral("application en arriere-plan")); }

// May run more than once, as the destructor calls it too. The flags change first, so delayed
// callbacks already see the item as gone; an item that never started has only its timers to stop.
void TorvAppState::disposer()
{
    if (dispose_)
        return;
    dispose_ = true;
    *vivant_ = false;
    minuteurPouls_.stop();
    minuteurMinute_.stop();
    minuteurOffre_.stop();
    if (!demarre_)
        return;
    poserEcouteDeDommage({});
    // The lifecycle source is left alone when it is no longer the current one, since the stored
    // pointer could then be stale.
    if (cycle_ && cycleDeVieCourant() == cycle_)
        cycle_->oublier(*this);
    if (fenetre_)
        fenetre_->removeEventFilter(this);
    if (Conteneur *k = conteneurCourant(); k && k == conteneurDesPrefs_ && !k->estDispose())
        k->oublierEcoute(ecoutePrefs_);
    horlogeDImages().retirer(finDImage_);
    horlogeDImages().retirer(minutages_);
}

// Only notes that the user did something. Bare pointer movement and hovering count as much as
// clicks, and releases as much as presses.
bool TorvAppState::eventFilter(QObject *objet, QEvent *evenement)
{
    switch (evenement->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        noterGeste();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        noterTouche();
        break;
    default:
        break;
    }
    // Never handled here: every event goes on to its element.
    return QQuickItem::eventFilter(objet, evenement);
}

QString TorvAppState::avisDeDommage(bool francais)
{
    return textes(francais).shellCatalogueFileDamaged();
}

void TorvAppState::surDommage()
{
    // Taking the notice is what lets the user be told: the queued listener and the check at
    // startup may both lead here, and a call that obtains no notice does nothing.
    if (dispose_ || !prendreLAvisDeDommage())
        return;
    if (Conteneur *k = conteneurCourant(); k && !k->estDispose()) {
        try {
            garderPourLeSecours(k->lire(torvDbProvider));
        } catch (const std::exception &erreur) {
            torvJournal(QStringLiteral("base: ecritures de secours IMPOSSIBLES (") + texteDeLErreur(erreur)
                        + QLatin1Char(')'));
        }
    }
    // Reached even when there is no container or the rescue writes could not be set up; that
    // failure goes to the journal.
    torvMessage(this, avisDeDommage(L10n::instance()->francais()));
}

void TorvAppState::noterGeste() { DernierGeste::noter(); }

void TorvAppState::noterTouche() { DernierGeste::noter(); }

// The request is journalled before the container is checked, so a line here does not prove that a
// pass started. demanderPasse is a callable that may be unset, hence the test before the call.
void TorvAppState::demanderSynchro(const QString &raison)
{
    torvJournal(QStringLiteral("synchro: demandee (") + raison + QLatin1Char(')'));
    Conteneur *k = conteneurCourant();
    if (!k || k->estDispose())
        return;
    if (SyncService *sync = serviceDeSynchro(*k); sync && sync->demanderPasse)
        sync->demanderPasse();
}

namespace {

// The playback engine goes while the event loop still turns: its teardown
// waits on engine answers (each step bounded), which nothing would deliver
// once the loop has returned. The last position it writes joins the writes
// the exit applies.
QCoro::Task<> libererLeLecteur(Conteneur *k)
{
    // Avoids creating a player during exit merely to dispose of it.
    if (!k->existe(playerServiceProvider))
        co_return;
    QCoro::Task<void> liberation = k->lire(playerServiceProvider).dispose();
    co_await std::move(liberation);
}

} // namespace

// Closes in order: journal, player, then synchronisation. With heavy work running the pass is
// skipped but the player is still released, so its last position is not lost.
QCoro::Task<> TorvAppState::sortir()
{
    torvJournal(QStringLiteral("--- arret"));
    compteSynchrosVides().cloturer();
    Conteneur *k = conteneurCourant();
    if (!k || k->estDispose())
        co_return;
    if (k->lire(travauxLourdsProvider) >= 1) {
        torvJournal(QStringLiteral("synchro: fermeture, travail lourd en cours - envoi reporte au prochain demarrage"));
        co_await libererLeLecteur(k);
        co_return;
    }
    torvJournal(QStringLiteral("synchro: demandee (fermeture)"));
    // Its last position goes before the pass reads the viewing state.
    QCoro::Task<> liberation = libererLeLecteur(k);
    ServiceDeSynchro *service = nullptr;
    try {
        service = &k->lire(syncProvider);
    } catch (const std::exception &) {
    }
    if (!service) {
        co_await std::move(liberation);
        co_return;
    }
    auto finie = std::make_shared<bool>(false);
    // The pass runs on by itself; the exit waits for it at most 3 s.
    [](ServiceDeSynchro *s, std::shared_ptr<bool> fini) -> QCoro::Task<> {
        co_await s->syncNow();
        *fini = true;
    }(service, finie);
    // The clock starts before the player's release is awaited, so that time comes out of the same
    // budget: a release of 1 s leaves about 2 s for the pass, and one of 3 s or more leaves none.
    const Chrono attente;
    co_await std::move(liberation);
    while (!*finie && attente.ecouleMs() < kAttenteDeLaSynchro.count())
        co_await QCoro::sleepFor(20ms);
    auto *sync = dynamic_cast<SyncService *>(service);
    if (!*finie) {
        torvJournal(QStringLiteral("synchro: fermeture, 3 s ecoulees, on ferme"));
        // Its requests stop where they are; nothing is ended from outside.
        if (sync)
            sync->interrompre();
        co_return;
    }
    if (sync && sync->erreurDeLaDernierePasse())
        torvJournal(QStringLiteral("synchro: fermeture, envoi impossible (") + *sync->erreurDeLaDernierePasse()
                    + QLatin1Char(')'));
}

// A router failure turns into an empty path, which pageStablePourProposer refuses; the offer is
// then merely tried again later.
QString TorvAppState::cheminCourant() const
{
    try {
        return TorvRouteur::instance()->cheminCourant().value_or(QString());
    } catch (...) {
        return {};
    }
}

void TorvAppState::proposerApresLEntree()
{
    if (dispose_)
        return;
    Conteneur *k = conteneurCourant();
    if (!k || k->estDispose())
        return;
    const bool stable = pageStablePourProposer(k->lire(chargementTermineProvider), cheminCourant(), importEnCours(*k),
                                               profilEntre());
    if (!stable) {
        // Asks again every second until the page is stable, with no limit on the number of tries.
        minuteurOffre_.start(1000);
        return;
    }
    // The task is not awaited: the check goes on by itself after this method returns.
    auto verification = verifierMiseAJour();
}

QCoro::Task<> TorvAppState::verifierMiseAJour()
{
    if (verifiee_)
        co_return;
    // Set before anything can suspend, so a second call cannot overlap the first. It is not
    // cleared afterwards, so a check that finds nothing or gives up early is not repeated by this
    // item.
    verifiee_ = true;
    Conteneur *k = conteneurCourant();
    if (!k || k->estDispose())
        co_return;
    ChercherMiseAJour chercher;
    try {
        chercher = k->lire(chercherMiseAJourProvider);
    } catch (const ErreurNonImplementee &) {
        // No update check in this build: nothing is claimed.
        co_return;
    }
    TorvDb *db = &k->lire(torvDbProvider);
    UpdateChecker::_bilanRemisePrecedente(*db);
    // Copied into the coroutine because the item may be destroyed while the search is suspended;
    // the member itself could then no longer be read.
    const std::shared_ptr<bool> vivant = vivant_;
    const std::optional<MiseAJour> miseAJour = co_await chercher();
    if (!miseAJour) {
        torvJournal(QStringLiteral("maj: aucune, v") + versionComplete() + QStringLiteral(" fait foi"));
        co_return;
    }
    // The container is fetched again, as the one seen before the wait may have been disposed of or
    // replaced.
    k = conteneurCourant();
    if (!*vivant || !k || k->estDispose())
        co_return;
    bool lu = false;
    const int ignoree = db->getKv(QStringLiteral("maj_ignoree")).value_or(QString()).toInt(&lu);
    // An ignored build also silences the older ones: with "120" stored, builds 119 and 120 are
    // dropped and 121 is offered. A missing or unreadable value counts as 0.
    if (miseAJour->build <= (lu ? ignoree : 0))
        co_return;
    torvJournal(QStringLiteral("maj: ") + miseAJour->version + QStringLiteral(" (build ")
                + QString::number(miseAJour->build) + QStringLiteral(") disponible"));
    // Without a root navigator there is nothing to attach the window to, so the offer is dropped
    // for this run of the item.
    QQuickItem *element = TorvRouteur::instance()->navigateurRacine();
    if (!element)
        co_return;
    const bool salon = k->lire(salonProvider);
    QCoro::Task<> dialogue = k->lire(fenetreDeMiseAJourProvider).afficher(element, *miseAJour, *db, salon);
    co_await std::move(dialogue);
}

Profile TorvAppState::profilAuLancement(TorvDb &db)
{
    Repo repo(db);
    return repo.ensureProfile();
}

} // namespace quelso
