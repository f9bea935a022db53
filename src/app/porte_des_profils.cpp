/*
 * Lists the profiles, has a code proved where one is required, makes the chosen profile active and
 * navigates to the home route. `EtatDeLaPorte::ouvrir` waits for a first frame, clears the active
 * profile and warms the home of the likeliest choice; `_enter` then finishes that warming behind a
 * veil if it is not ready at the click. `entrerDansLeProfil` does the same entry without veil or
 * warming. The work runs in coroutines during which the page or the container may disappear, so
 * code looks both up again after a wait. Pure layout arithmetic and arrow-key movement complete
 * the screen.
 */
#include "app/porte_des_profils.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/garde_parentale.h"
#include "app/nom_du_profil.h"
#include "app/televiseur.h"
#include "app/router.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "data/accueil/cache_accueil.h"
#include "data/chargement/prechauffage_disque.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "data/repo/repo.h"
#include "l10n/localisation.h"
#include "platform/focus_parcours_gui.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace quelso {

namespace {

// Once true, a late first-frame callback of `ouvrir` leaves the active profile alone instead of
// clearing it.
std::atomic_bool g_profilEntre{false};

// Null when there is no container or it is already disposed. A pointer obtained before a co_await
// may be stale after it, so ask again on resuming.
Conteneur *conteneurVivant()
{
    Conteneur *c = conteneurCourant();
    return c && !c->estDispose() ? c : nullptr;
}

// A missing code and an empty one both count as no code.
bool aUnCode(const Profile &p)
{
    return p.pin && !p.pin->isEmpty();
}

// Returns a copy, which stays usable after the list it came from is gone or has changed.
std::optional<Profile> profilDId(const std::vector<Profile> &tous, qint64 id)
{
    for (const Profile &p : tous)
        if (p.id == id)
            return p;
    return std::nullopt;
}

QList<ProfilDeLaPorte> profilsPourQml(Conteneur *c)
{
    QList<ProfilDeLaPorte> liste;
    if (!c)
        return liste;
    for (const Profile &p : c->lire(repoProvider).profiles())
        liste.append({.id = p.id,
                      .nom = nomAffiche(p.name, L10n::instance()->francais()),
                      .avatar = p.avatar,
                      .verrouille = aUnCode(p),
                      .enfant = p.isKids,
                      .mention = mentionDuProfil(p)});
    return liste;
}

// The home cache of the container.
class AccueilDuCache final : public AccueilDeLaPorte {
public:
    // Keeps a reference only: the container must outlive this object, which the provider below
    // creates from the container itself.
    explicit AccueilDuCache(Conteneur &conteneur) : conteneur_(conteneur) {}
    bool dejaPret(const Profile &profil) override { return accueilDejaPret(conteneur_, std::optional<Profile>(profil)); }
    QCoro::Task<> prechauffer(Profile profil) override
    {
        auto tache = prechaufferAccueilPour(conteneur_, std::optional<Profile>(std::move(profil)));
        co_await tache;
    }

private:
    Conteneur &conteneur_;
};

// Rethrows the exception to find its type; handlers are tried in order, the catch-all last. `e`
// must not be null: callers pass std::current_exception() from inside a catch block.
QString texteDErreur(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const Erreur &erreur) {
        return erreur.message();
    } catch (const std::exception &erreur) {
        return QString::fromUtf8(erreur.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

// Resumes after the next frame of the window has been shown (at most `limite` later).
QCoro::Task<> finDeLImage(QQuickWindow *fenetre, std::chrono::milliseconds limite)
{
    // A hidden window may never swap a frame, so the wait is reduced to one pass through the event
    // loop.
    if (!fenetre || !fenetre->isVisible()) {
        co_await patienter(std::chrono::milliseconds(0));
        co_return;
    }
    Declencheur vue;
    // With the threaded render loop frameSwapped is emitted on the render thread; the queued
    // connection brings the call back to the window's thread. The trigger is captured by copy, so
    // the lambda refers to nothing in the coroutine's frame.
    const auto lien = QObject::connect(
        fenetre, &QQuickWindow::frameSwapped, fenetre, [vue] { vue.declencher(); }, Qt::QueuedConnection);
    // An idle window draws nothing by itself: without this request the wait below could run to its
    // full limit.
    fenetre->update();
    co_await patienter(limite, vue);
    QObject::disconnect(lien);
}

// In 2 s, warms the browse pages of `profil` again through the container `c`
// (when it is still the running one): the timer is not the page's.
void rechaufferLesPagesDans2s(Conteneur *c, const Profile &profil)
{
    // The application is the timer's context, so the timer outlives the page. `c` may be gone by
    // then and is only compared, not dereferenced, until it matches the running container.
    QTimer::singleShot(2000, QCoreApplication::instance(), [c, profil] {
        if (conteneurVivant() != c)
            return;
        auto tache = chaufferLesPages(*c, profil);
    });
}

// The parental-code menu's list: the id of the profile chosen, none when dismissed.
QCoro::Task<std::optional<qint64>> choisirUnProfil(QPointer<QQuickItem> page)
{
    auto *composant = page ? page->property("choixDuProfil").value<QQmlComponent *>() : nullptr;
    if (!composant)
        co_return std::nullopt;
    auto tache = torvDialogue(composant, page);
    const std::optional<QVariant> valeur = co_await tache;
    // Stays false when the dialogue is dismissed or its answer is not a number, so the fallback 0
    // is not taken for a profile id.
    bool ok = false;
    const qint64 id = valeur ? valeur->toLongLong(&ok) : 0;
    if (!ok)
        co_return std::nullopt;
    co_return id;
}

bool pretAuClic(Conteneur &lire, const Profile &profil) { return lire.lire(accueilDeLaPorteProvider).dejaPret(profil); }

QCoro::Task<> chaufferLAccueilDe(Conteneur &lire, Profile profil)
{
    auto tache = lire.lire(accueilDeLaPorteProvider).prechauffer(std::move(profil));
    co_await tache;
}

// The home pre-warm of the active profile; nothing without one.
QCoro::Task<> chaufferLAccueilActif(Conteneur &lire)
{
    const std::optional<Profile> actif = lire.lire(activeProfileProvider);
    if (!actif)
        co_return;
    auto tache = chaufferLAccueilDe(lire, *actif);
    co_await tache;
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

// Entry from outside the gate. Gives false when the container or the profile is missing, or when
// the code is not proved; in those cases neither the active profile nor the entered flag is
// touched.
QCoro::Task<bool> entrerDansLeProfil(qint64 id, QPointer<QQuickItem> contexte)
{
    Conteneur *c = conteneurVivant();
    if (!c)
        co_return false;
    const std::vector<Profile> tous = c->lire(repoProvider).profiles();
    const std::optional<Profile> cible = profilDId(tous, id);
    if (!cible)
        co_return false;
    const std::optional<Profile> actif = c->lire(activeProfileProvider);
    // An entry already proved asks for nothing: the list of codes handed to the prompt is then
    // empty.
    const QStringList codes = PreuveParentale::entreeDejaProuvee(*cible)
        ? QStringList{}
        : codesExiges(GesteProtege::entrer, tous, actif, cible);
    auto preuve = prouverCode(codes, contexte, L10n::of().parentalCodeTitle());
    if (!co_await preuve)
        co_return false;
    c = conteneurVivant();
    if (!c)
        co_return false;
    // The repository is switched before the provider is set, so whoever reacts to the provider
    // finds the repository already on the new profile.
    c->lire(repoProvider).setActiveProfile(id);
    c->poser(activeProfileProvider, cible);
    definirProfilEntre(true);
    // If the calling item has gone during the prompt the profile is still entered and the answer
    // is still true; only the navigation is dropped.
    if (contexte)
        TorvRouteur::instance()->go(QStringLiteral("/"));
    co_return true;
}

// ---- what the gate uses of the home screen and of the profile sheet

const Fournisseur<AccueilDeLaPorte> accueilDeLaPorteProvider{
    "accueilDeLaPorteProvider", [](Creation &c) { return std::make_shared<AccueilDuCache>(c.conteneur()); }};

// Only a name is given, with no creation function, unlike the home provider above: the
// implementation has to come from elsewhere.
const Fournisseur<FicheDeProfil> ficheDeProfilProvider{"ficheDeProfilProvider"};

// False can mean that no container is running as well as the sheet's own negative answer.
QCoro::Task<bool> ouvrirFicheProfil(QQuickItem *contexte, std::optional<Profile> profil)
{
    Conteneur *c = conteneurVivant();
    if (!c)
        co_return false;
    auto tache = c->lire(ficheDeProfilProvider).ouvrir(contexte, std::move(profil));
    co_return co_await tache;
}

// Kids first, then locked. The separator appears only when both apply, and the text is empty when
// neither does.
QString mentionDuProfil(const Profile &profil)
{
    QStringList parties;
    if (profil.isKids)
        parties << L10n::of().gateKids();
    if (aUnCode(profil))
        parties << L10n::of().gateLocked();
    return parties.join(QStringLiteral(" · "));
}

// ---- layout

double MiseEnPageDeLaPorte::_hauteurColonne(int entrees, double k)
{
    // With k = 1 and 4 entries: 390 + 4 × 108 = 822. The 6 added per entry does not scale with k.
    return 390 * k + entrees * (102 * k + 6);
}

double MiseEnPageDeLaPorte::_hauteurRangee(bool colonne, double k)
{
    return (colonne ? 102 : 139) * k + 6;
}

double MiseEnPageDeLaPorte::_contenuIncompressible(bool colonne, bool piedDefile, double k)
{
    // The fixed 82, the foot's 114 unless it scrolls with the content, and one row of the list.
    // With k = 1 in a column: 304 with a fixed foot, 190 with a scrolling one.
    return (82 + (piedDefile ? 0 : 114)) * k + _hauteurRangee(colonne, k);
}

bool MiseEnPageDeLaPorte::_piedDefile(bool colonne, double hauteur, double k)
{
    // The foot scrolls when, with it fixed, one row and 30 % of the 306 k of spacing no longer
    // fit. With k = 1 the limit is 395.8 in a column and 432.8 in a grid.
    return hauteur < _contenuIncompressible(colonne, false, k) + 0.3 * 306 * k;
}

double MiseEnPageDeLaPorte::_hauteurListe(bool colonne, int entrees, double k, double largeur)
{
    const double rangee = _hauteurRangee(colonne, k);
    if (colonne)
        return entrees * rangee;
    // n tiles have only n - 1 gaps of 18 k, hence the extra gap added to the width. With k = 1 and
    // a width of 440: 458 / 156 gives 2 tiles per row. At least one is kept, which also avoids a
    // division by zero below.
    const int parRangee = std::max(1, int(std::floor((largeur + 18 * k) / (132 * k + 6 + 18 * k))));
    // Rounds up, so an incomplete last row counts: 5 entries at 2 per row make 3 rows, 3 × 145 + 2
    // × 26 = 487 high with k = 1.
    const int rangees = (entrees + parRangee - 1) / parRangee;
    return rangees * rangee + (26.0 * rangees - 26) * k;
}

// The share, from 0.3 to 1, of the 306 k of flexible spacing that is kept. In a grid with k = 1, a
// fixed foot and a list of 487, a height of 800 leaves 117, so 117 / 306 = 0.38.
double MiseEnPageDeLaPorte::_facteurAir(bool colonne, bool piedDefile, double hauteur, double k, double hauteurListe)
{
    const double d = 306 * k;
    // A zero scale would divide by zero just below.
    if (d <= 0)
        return 1;
    const double c = (hauteur - (82 + (piedDefile ? 0 : 114)) * k - hauteurListe) / d;
    if (c >= 1)
        return 1;
    if (c >= 0.3)
        return c;
    // The whole list does not fit even with spacing at 0.3, so only one row is counted. With the
    // same grid, i = 341: a height of 600 gives 259 / 306 = 0.85, while 700 exceeds 341 + 306 and
    // keeps full spacing.
    const double i = _contenuIncompressible(colonne, piedDefile, k);
    if (hauteur < i + d)
        return std::clamp((hauteur - i) / d, 0.3, 1.0);
    return 1;
}

// The order matters: the column choice feeds the foot's, and both feed the spacing. The list is
// counted with one entry more than there are profiles.
MiseEnPageDeLaPorte MiseEnPageDeLaPorte::disposer(double largeurMax, double hauteurMax, int profils, double k,
                                                  bool television)
{
    MiseEnPageDeLaPorte m;
    m.margeH = television ? 0.05 * largeurMax : 0;
    m.margeV = television ? 0.05 * hauteurMax : 0;
    // This threshold is compared with the raw width and does not follow k.
    m.large = largeurMax >= 940;
    m.hauteurDisponible = hauteurMax - 2 * m.margeV;
    // A television 1080 high keeps 972 between its margins. With k = 1, that leaves 860 after the
    // 112: 3 profiles need 822 and make a column, 4 need 930 and fall back to the grid.
    m.colonne = m.large && _hauteurColonne(profils + 1, k) <= m.hauteurDisponible - 112 * k;
    m.largeurPanneau = m.large ? 576 * k : largeurMax;
    m.largeurDisponible = m.large ? 520 * k : largeurMax;
    m.piedDefile = _piedDefile(m.colonne, m.hauteurDisponible, k);
    m.air = _facteurAir(m.colonne, m.piedDefile, m.hauteurDisponible, k,
                        _hauteurListe(m.colonne, profils + 1, k, m.largeurDisponible - 80 * k));
    return m;
}

// ---- the page's state

EtatDeLaPorte::EtatDeLaPorte(QObject *parent)
    : QObject(parent)
{
    m_rechauffe.setSingleShot(true);
    m_rechauffe.setInterval(1000);
    connect(&m_rechauffe, &QTimer::timeout, this, [this] {
        // A warm still waiting for the launch reads the profiles as it warms: this change is in it.
        if (monte() && !m_entrant && !m_chauffeEnAttente) {
            // The launch is treated as finished here, which skips the disk read and the pause.
            auto tache = _prechaufferAvantChoix(true);
        }
    });
    relire();
    if (Conteneur *c = conteneurVivant()) {
        // Remembered so that the destructor can tell whether the running container is still the
        // one these listeners were registered with.
        m_ecoute = c;
        // The list follows the repository; the likely choice is warmed again after 1 s of quiet.
        auto changement = [this](int, int) {
            relire();
            _rechaufferBientot();
        };
        m_ecoutes.push_back(c->ecouter(watchVersionProvider, changement));
        m_ecoutes.push_back(c->ecouter(catalogVersionProvider, changement));
    }
}

EtatDeLaPorte::~EtatDeLaPorte()
{
    // If another container runs now, or none, the remembered one may be destroyed and must not be
    // called; its listeners are then left alone.
    if (m_ecoute && conteneurVivant() == m_ecoute)
        for (quint64 e : m_ecoutes)
            m_ecoute->oublierEcoute(e);
}

void EtatDeLaPorte::setPage(QQuickItem *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChange();
}

bool EtatDeLaPorte::enfants() const
{
    return std::any_of(m_profils.cbegin(), m_profils.cend(), [](const ProfilDeLaPorte &p) { return p.enfant; });
}

void EtatDeLaPorte::setDerniereTenue(int indice)
{
    if (m_derniereTenue == indice)
        return;
    m_derniereTenue = indice;
    emit etatChange();
}

// Replaces the whole list, with an empty one when no container is running, and signals even if
// nothing differs.
void EtatDeLaPorte::relire()
{
    instrumentImages().construit(QStringLiteral("Porte"));
    m_profils = profilsPourQml(conteneurVivant());
    emit profilsChanges();
}

void EtatDeLaPorte::poserVoile(bool montre, double progres)
{
    m_voileMontre = montre;
    m_progres = progres;
    emit etatChange();
}

void EtatDeLaPorte::ouvrir()
{
    QPointer<EtatDeLaPorte> moi(this);
    // Rechecks everything when the frame arrives, since the page may have closed or a profile been
    // entered meanwhile. Clearing the active profile comes before the warming, which picks its own
    // target from the database.
    auto apres = [moi] {
        // A profile entered before this first frame keeps its place.
        if (!moi || !moi->monte() || profilEntre())
            return;
        Conteneur *c = conteneurVivant();
        if (!c)
            return;
        c->poser(activeProfileProvider, std::optional<Profile>{});
        auto tache = moi->_prechaufferAvantChoix(c->lire(chargementTermineProvider));
    };
    QQuickWindow *fenetre = m_page ? m_page->window() : nullptr;
    // No frame can be expected from a missing or hidden window, so the work starts at the next
    // turn of the event loop.
    if (!fenetre || !fenetre->isVisible()) {
        QTimer::singleShot(0, this, apres);
        return;
    }
    // The lambda must disconnect itself, but the connection exists only once connect has returned;
    // the shared pointer lets it be filled in afterwards.
    auto lien = std::make_shared<QMetaObject::Connection>();
    *lien = connect(fenetre, &QQuickWindow::frameSwapped, this, [lien, apres] {
        QObject::disconnect(*lien);
        apres();
    }, Qt::QueuedConnection);
    fenetre->update();
}

// Warms the home of the profile last stored as active, or of the first one. During the launch it
// first reads the database file ahead and pauses, leaving the launch time to proceed.
QCoro::Task<> EtatDeLaPorte::_prechaufferAvantChoix(bool lancementFini)
{
    QPointer<EtatDeLaPorte> moi(this);
    Conteneur *c = conteneurVivant();
    if (!c)
        co_return;
    if (!lancementFini) {
        m_chauffeEnAttente = true;
        auto disque = prechaufferDisque(c->lire(dbDirProvider) + QStringLiteral("/torv.sqlite"));
        co_await disque;
        c = conteneurVivant();
        // Zero when the page or the container has gone, which skips the pause; 3 profiles give 70
        // × 3 + 420 = 630 ms.
        const qsizetype profils = moi && moi->monte() && c ? qsizetype(c->lire(repoProvider).profiles().size()) : 0;
        if (profils > 0)
            co_await patienter(std::chrono::milliseconds(70 * qint64(profils) + 420));
        if (!moi)
            co_return;
        // Cleared before the checks that may end the coroutine; left set, it would keep the
        // quiet-time timer from warming again.
        moi->m_chauffeEnAttente = false;
        c = conteneurVivant();
    }
    if (!moi || !moi->monte() || !c)
        co_return;
    // Read now: the profiles may have changed while the launch went on.
    const std::vector<Profile> tous = c->lire(repoProvider).profiles();
    // front() below needs at least one profile.
    if (tous.empty())
        co_return;
    bool lu = false;
    const qint64 id = c->lire(torvDbProvider).getKv(QStringLiteral("active_profile")).value_or(QString()).toLongLong(&lu);
    // A missing or unreadable stored id, or one whose profile no longer exists, leads to the first
    // profile: with 7 stored and only profiles 1 and 2, profile 1 is warmed.
    const Profile cible = (lu ? profilDId(tous, id) : std::nullopt).value_or(tous.front());
    Repo &repo = c->lire(repoProvider);
    // The mode must match the target before its home is loaded; it is written only when it
    // differs.
    if (repo.kidsMode() != cible.isKids)
        repo.poserKidsMode(cible.isKids);
    const Chrono chrono;
    try {
        auto tache = chaufferLAccueilDe(*c, cible);
        co_await tache;
        torvJournal(QStringLiteral("accueil: prechauffe avant le choix (profil %1) en %2ms")
                        .arg(cible.id)
                        .arg(chrono.ecouleMs()));
    } catch (...) {
        // A failure here is only logged: `_enter` finds the home not ready and warms it again
        // behind the veil.
        torvJournal(QStringLiteral("accueil: prechauffage anticipe impossible (%1)")
                        .arg(texteDErreur(std::current_exception())));
    }
}

void EtatDeLaPorte::_rechaufferBientot()
{
    // start() restarts a running timer, so a burst of changes leads to a single warming, 1 s after
    // the last one.
    m_rechauffe.start();
}

// Also answers true without a container; `_enter` looks for the container again and stops there.
QCoro::Task<bool> EtatDeLaPorte::_demanderCode(Profile profil)
{
    Conteneur *c = conteneurVivant();
    // Whatever is entered, a kids profile's way out to the gate is spent here.
    const bool dejaProuve = PreuveParentale::entreeDejaProuvee(profil);
    if (!c || !aUnCode(profil) || dejaProuve)
        co_return true;
    // No active profile is passed, unlike in `entrerDansLeProfil`: at the gate nobody has entered
    // yet.
    const QStringList codes =
        codesExiges(GesteProtege::entrer, c->lire(repoProvider).profiles(), std::nullopt, profil);
    auto preuve = prouverCode(codes, m_page, L10n::of().parentalCodeTitle());
    co_return co_await preuve;
}

void EtatDeLaPorte::entrer(qint64 id)
{
    Conteneur *c = conteneurVivant();
    if (!c || m_entrant)
        return;
    // Looked up in the repository rather than in the displayed list, so a tile whose profile has
    // just been deleted does nothing.
    if (const std::optional<Profile> p = profilDId(c->lire(repoProvider).profiles(), id)) {
        auto tache = _enter(*p);
    }
}

void EtatDeLaPorte::_precalculerRangees(const Profile &profil)
{
    if (!monte())
        return;
    if (Conteneur *c = conteneurVivant())
        rechaufferLesPagesDans2s(c, profil);
}

// Takes the profile by value because the caller's copy is gone once the coroutine suspends.
QCoro::Task<> EtatDeLaPorte::_enter(Profile profil)
{
    if (m_entrant)
        co_return;
    QPointer<EtatDeLaPorte> moi(this);
    auto code = _demanderCode(profil);
    const bool prouve = co_await code;
    Conteneur *c = conteneurVivant();
    // The entering flag is tested again because two clicks may both have been waiting for a code;
    // the first to get through wins.
    if (!prouve || !moi || !moi->monte() || !c || moi->m_entrant)
        co_return;
    c->lire(repoProvider).setActiveProfile(profil.id);
    c->poser(activeProfileProvider, std::optional<Profile>(profil));
    definirProfilEntre(true);

    if (pretAuClic(*c, profil)) {
        torvJournal(QStringLiteral("accueil: deja pret au clic, entree immediate"));
        // From here on further clicks and the quiet-time timer do nothing.
        m_entrant = true;
        if (!pagesPretes(*c, profil))
            _precalculerRangees(profil);
        if (monte())
            TorvRouteur::instance()->go(QStringLiteral("/"));
        co_return;
    }

    m_entrant = true;
    poserVoile(true, 0);
    // Waits until the veil has been shown, at most 250 ms, so that the heavy work does not begin
    // on a screen without feedback. The page may be gone after this wait: later steps reach it
    // only through `moi`.
    auto image = finDeLImage(m_page ? m_page->window() : nullptr, std::chrono::milliseconds(250));
    co_await image;
    const Chrono depuisT0;
    c = conteneurVivant();
    if (!c)
        co_return;
    try {
        // Warms the profile set as active above, so that step has to come first.
        auto tache = chaufferLAccueilActif(*c);
        co_await tache;
        torvJournal(QStringLiteral("accueil: prechauffage %1ms").arg(depuisT0.ecouleMs()));
    } catch (...) {
        torvJournal(QStringLiteral("accueil: prechauffage impossible (%1)").arg(texteDErreur(std::current_exception())));
    }
    if (moi && moi->monte())
        moi->poserVoile(true, 0.5);
    c = conteneurVivant();
    if (!c)
        co_return;
    // The home and the pages share 3 s: after 1200 ms on the home, 1800 are left for the pages;
    // with nothing left they are put off to the delayed warming at the end.
    const qint64 budget = 3000 - depuisT0.ecouleMs();
    if (budget > 0 && !pagesPretes(*c, profil)) {
        Declencheur fini;
        // Captures nothing and takes its arguments by value: they are copied into the coroutine's
        // frame, whereas captures would end with the lambda object.
        auto chauffe = [](Conteneur *lire, Profile p, Declencheur fait) -> QCoro::Task<> {
            try {
                auto t = chaufferLesPages(*lire, std::move(p));
                co_await t;
            } catch (...) {
            }
            // Reached after a failure too, since the exception is swallowed; otherwise the wait
            // below would use up the whole budget.
            fait.declencher();
        };
        // Goes on by itself when the budget runs out first.
        auto enFond = chauffe(c, profil, fini);
        co_await patienter(std::chrono::milliseconds(budget), fini);
    }
    if (moi && moi->monte())
        moi->poserVoile(true, 1.0);
    const qint64 e = depuisT0.ecouleMs();
    // Keeps a veil that has begun to show from flickering: 120 ms of work waits 180 more. Under 40
    // ms or from 300 ms on, nothing is added.
    if (e > 40 && e < 300)
        co_await patienter(std::chrono::milliseconds(300 - e));
    if (moi && moi->monte())
        TorvRouteur::instance()->go(QStringLiteral("/"));
    c = conteneurVivant();
    // Asked even when the navigation has already taken the page away: the
    // timer works through the container.
    if (c && !pagesPretes(*c, profil))
        rechaufferLesPagesDans2s(c, profil);
}

void EtatDeLaPorte::gerer()
{
    // Set before leaving so that a first-frame callback still pending does not clear the active
    // profile.
    definirProfilEntre(true);
    TorvRouteur::instance()->go(QStringLiteral("/settings/profiles"));
}

void EtatDeLaPorte::ajouter()
{
    auto tache = _addProfile();
}

QCoro::Task<> EtatDeLaPorte::_addProfile()
{
    QPointer<EtatDeLaPorte> moi(this);
    auto tache = ouvrirFicheProfil(m_page, std::nullopt);
    const bool fait = co_await tache;
    if (fait && moi && moi->monte())
        moi->relire();
}

void EtatDeLaPorte::codeParental()
{
    auto tache = _parentalCode();
}

// Three prompts in turn: the profile, the codes required, the new code. Dismissing the first or
// the last, or failing the proof, ends it with nothing written.
QCoro::Task<> EtatDeLaPorte::_parentalCode()
{
    QPointer<EtatDeLaPorte> moi(this);
    Conteneur *c = conteneurVivant();
    if (!c || !m_page)
        co_return;
    const std::vector<Profile> tous = c->lire(repoProvider).profiles();
    auto choix = choisirUnProfil(m_page);
    const std::optional<qint64> id = co_await choix;
    c = conteneurVivant();
    if (!id || !moi || !moi->monte() || !c)
        co_return;
    const std::optional<Profile> cible = profilDId(tous, *id);
    if (!cible)
        co_return;
    const std::optional<Profile> actif = c->lire(activeProfileProvider);
    // Lifting a protection asks the household's codes (or the profile's own);
    // protecting another profile asks them too, so nobody locks a profile
    // that is not theirs without a household code.
    const QStringList codes = aUnCode(*cible) ? codesExiges(GesteProtege::lever, tous, actif, cible)
                                              : codesExiges(GesteProtege::protegerAutrui, tous, std::nullopt, cible);
    const QString titre = aUnCode(*cible) ? L10n::of().parentalCurrentCodeFor() + nomAffiche(cible->name, L10n::instance()->francais())
                                          : L10n::of().parentalProtectOtherTitle();
    auto preuve = prouverCode(codes, m_page, titre);
    if (!co_await preuve || !moi || !moi->monte())
        co_return;
    auto saisie = saisirCode(m_page, L10n::of().parentalNewCodeFor() + nomAffiche(cible->name, L10n::instance()->francais()));
    const std::optional<QString> nouveau = co_await saisie;
    c = conteneurVivant();
    // The page is not required here: a code already typed is saved even if the page has closed
    // since.
    if (!nouveau || !c)
        co_return;
    c->lire(repoProvider)
        .updateProfile(cible->copyWith(
            {.pin = nouveau->isEmpty() ? std::optional<QString>{} : std::optional<QString>{*nouveau}}));
    if (moi && moi->monte())
        moi->relire();
}

// ---- arrow keys

QQuickItem *EtatDeLaPorte::noeud(const QString &nom) const
{
    // Through the item tree: the tiles a repeater makes are not QObject children of the page.
    QList<QQuickItem *> aVoir;
    if (m_page)
        aVoir << m_page.data();
    // Breadth first: items are taken from the front and children added at the back, so the match
    // nearest the page wins.
    while (!aVoir.isEmpty()) {
        QQuickItem *item = aVoir.takeFirst();
        if (item->objectName() == nom)
            return item;
        aVoir << item->childItems();
    }
    return nullptr;
}

QList<QQuickItem *> EtatDeLaPorte::noeudsDesTuiles() const
{
    QList<QQuickItem *> noeuds;
    if (!m_page)
        return noeuds;
    // Tiles must be numbered from 0 without gaps: with 0, 1 and 3 present, only the first two are
    // found.
    for (int i = 0;; ++i) {
        QQuickItem *n = noeud(QStringLiteral("porte/entree-%1").arg(i));
        if (!n)
            break;
        noeuds << n;
    }
    return noeuds;
}

QQuickItem *EtatDeLaPorte::_derniereTenue() const
{
    const QList<QQuickItem *> noeuds = noeudsDesTuiles();
    if (noeuds.isEmpty())
        return nullptr;
    // The remembered index may exceed a list that has shrunk: 5 with 4 tiles gives the last one,
    // index 3. A tile that cannot take the focus gives way to the first.
    QQuickItem *n = noeuds.at(std::clamp(m_derniereTenue, 0, int(noeuds.size()) - 1));
    return Parcours::peutPrendre(n) ? n : noeuds.first();
}

// Going up from the foot: the parental-code button leads to the manage button if it can take the
// focus, otherwise to the last held tile. Null means the focus is elsewhere and ordinary movement
// applies.
QQuickItem *EtatDeLaPorte::remonterDuPied(QQuickItem *depuis) const
{
    if (!depuis)
        return nullptr;
    if (depuis->objectName() == QLatin1String("porte/code-parental")) {
        QQuickItem *gerer = noeud(QStringLiteral("porte/gerer"));
        return gerer && Parcours::peutPrendre(gerer) ? gerer : _derniereTenue();
    }
    if (depuis->objectName() == QLatin1String("porte/gerer"))
        return _derniereTenue();
    return nullptr;
}

// Tells whether a focusable item lies on the same row in the given direction, so that `fleche`
// moves only then.
bool EtatDeLaPorte::_cibleDansLaBande(QQuickItem *noeud, bool versLaDroite)
{
    QQuickItem *portee = Parcours::estPortee(noeud) ? noeud : Parcours::portee(noeud);
    if (!portee)
        return false;
    QQuickItem *retenu = Parcours::enfantRetenu(portee);
    const QRectF reference = Parcours::rect(retenu ? retenu : noeud);
    for (QQuickItem *candidat : Parcours::descendantsParcourables(portee)) {
        if (!Parcours::peutPrendre(candidat))
            continue;
        const QRectF r = Parcours::rect(candidat);
        if (r == reference || r.width() <= 0)
            continue;
        const double centre = r.center().x();
        // The candidate's centre must reach the far edge of the reference: if that spans x from
        // 100 to 200, going right accepts a centre at 200 but not at 199.
        if (versLaDroite ? centre < reference.right() : centre > reference.left())
            continue;
        // The vertical ranges must really overlap; items that merely touch edge to edge are on
        // different rows.
        if (std::max(r.top(), reference.top()) < std::min(r.bottom(), reference.bottom()))
            return true;
    }
    return false;
}

// True means the key is consumed. Left and right are consumed even without a target, so the key
// does not travel on to another handler.
bool EtatDeLaPorte::fleche(int touche)
{
    QQuickWindow *fenetre = m_page ? m_page->window() : nullptr;
    QQuickItem *focus = fenetre ? fenetre->activeFocusItem() : nullptr;
    if (!focus || !focus->window())
        return false;
    switch (touche) {
    case Qt::Key_Down:
        return Parcours::deplacer(focus, Direction::Bas);
    case Qt::Key_Up:
        if (QQuickItem *cible = remonterDuPied(focus)) {
            Parcours::focaliser(cible);
            return true;
        }
        return Parcours::deplacer(focus, Direction::Haut);
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool droite = touche == Qt::Key_Right;
        if (_cibleDansLaBande(focus, droite))
            Parcours::deplacer(focus, droite ? Direction::Droite : Direction::Gauche);
        // Never jumps to another row.
        return true;
    }
    default:
        return false;
    }
}

MiseEnPageDeLaPorte EtatDeLaPorte::disposer(double largeurMax, double hauteurMax, double k) const
{
    return MiseEnPageDeLaPorte::disposer(largeurMax, hauteurMax, int(m_profils.size()), k, Televiseur::estTelevision());
}

} // namespace quelso
