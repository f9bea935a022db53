/*
 * Holds the state behind the guide page, turning answers from the background worker into the
 * window, channel list and rows the page draws. A request for lists comes back through poser and a
 * request for the guide state alone through poserEtat; both store an immutable DonneesGuide and
 * call rebatir when what is shown must change. rebatir fills the model, signals the page, then
 * lets construire decide whether further requests are due. Programmes stay in the shared live
 * memory, which rows read and fill on demand. Numbered tickets drop overtaken answers, and a weak
 * pointer to vivant_ stops callbacks that outlive the page.
 */
#include "features/guide/guide_page.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/router.h"
#include "core/heures.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "data/categorie_du_fil.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/etat/memoires.h"
#include "data/etat/pages.h"
#include "data/identifiants_scelles.h"
#include "data/repo/repo.h"
#include "app/mesure_arrivee.h"
#include "widgets/lancement_du_direct.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "widgets/chaines.h"

#include <QCoroTask>
#include <QDir>

#include <algorithm>

namespace quelso {

namespace {

// Two absent instants count as equal, an absent and a present one do not. The has_value test comes
// first, so that `b` is surely set by the time it is dereferenced. Comparing milliseconds since
// the epoch makes one instant written in two time zones equal.
bool memeInstant(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return a.has_value() == b.has_value() && (!a || a->toMSecsSinceEpoch() == b->toMSecsSinceEpoch());
}

} // namespace


// ---- The row rebuild queue -----------------------------------------------------------

void FileDeLignes::inscrire(QObject *ligne)
{
    if (!ligne)
        return;
    // A row waits at most once, however often the slice moves before its turn, and it keeps its
    // first place in the queue.
    for (const QPointer<QObject> &l : attente_)
        if (l == ligne)
            return;
    attente_.emplace_back(ligne);
    lancer();
}

void FileDeLignes::retirer(QObject *ligne)
{
    // Rows destroyed while waiting are swept out along the way. A run already scheduled is not
    // cancelled: vider copes with an empty queue.
    std::erase_if(attente_, [ligne](const QPointer<QObject> &l) { return l == ligne || l.isNull(); });
}

void FileDeLignes::lancer()
{
    // At most one run is pending at a time. With two, more than one row could be rebuilt in a
    // single frame.
    if (prevu_ || attente_.empty())
        return;
    prevu_ = true;
    const QPointer<FileDeLignes> moi(this);
    if (fenetre_) {
        // After the next frame. A rebuild that changes nothing on screen makes
        // no frame, so one is asked for while rows wait: else the queue would
        // stall on such a row and leave the next ones drawn for the old slice.
        auto connexion = std::make_shared<QMetaObject::Connection>();
        *connexion = connect(fenetre_, &QQuickWindow::frameSwapped, this, [this, connexion] {
            // frameSwapped fires again on later frames, so the connection cuts itself after its
            // first use. The handle is shared because it gets its value only once connect has
            // returned, after the lambda was made. The queued connection brings the call to this
            // object's thread, as the signal may come from the render thread.
            disconnect(*connexion);
            vider();
        }, Qt::QueuedConnection);
        fenetre_->update();
    } else {
        QMetaObject::invokeMethod(this, [moi] { if (moi) moi->vider(); }, Qt::QueuedConnection);
    }
}

void FileDeLignes::vider()
{
    // Cleared before the row is rebuilt, or neither the call to lancer below nor a row that enrols
    // during its own rebuild could schedule the next run.
    prevu_ = false;
    while (!attente_.empty()) {
        QPointer<QObject> ligne = attente_.front();
        // Taken out before its rebuild, so that a row asking again from within `rebatir` goes to
        // the back of the queue instead of being refused as already waiting. Destroyed rows are
        // skipped within the same run: with three waiting and the first one gone, this run
        // rebuilds the second and leaves the third for the next.
        attente_.pop_front();
        if (ligne) {
            QMetaObject::invokeMethod(ligne, "rebatir");
            break;
        }
    }
    lancer();
}

// ---- The channel model -------------------------------------------------------------------

int ModeleDuGuide::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() || !donnees_ ? 0 : int(donnees_->chaines.size());
}

QVariant ModeleDuGuide::data(const QModelIndex &index, int role) const
{
    if (!donnees_ || !index.isValid() || index.row() >= int(donnees_->chaines.size()))
        return {};
    const Channel &c = donnees_->chaines[std::size_t(index.row())];
    switch (role) {
    case cle:
        // The source is part of the key, because a stream identifier alone need not be unique
        // across sources: source 2 and stream 145 give "2|145".
        return QString(QString::number(c.sourceId) + u'|' + c.streamId);
    case nom:
        return noms_.value(index.row());
    case numero:
        return c.num ? QString::number(*c.num) : QString();
    case logo:
        return c.logo.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> ModeleDuGuide::roleNames() const
{
    return {{cle, "cle"}, {nom, "nom"}, {numero, "numero"}, {logo, "logo"}};
}

void ModeleDuGuide::poser(std::shared_ptr<const DonneesGuide> donnees)
{
    // Pointers are compared, not contents. A copy that differs by its guide state alone still
    // resets the model when it gets here, which costs the views their rows; poser and poserEtat of
    // the page therefore skip rebatir when nothing visible changed. The model may then hold an
    // older object than the page, with the same channels.
    if (donnees == donnees_)
        return;
    beginResetModel();
    donnees_ = std::move(donnees);
    noms_ = donnees_ ? nomsDeChaines(donnees_->chaines) : QStringList();
    endResetModel();
}

// ---- Creation ----------------------------------------------------------------------------

namespace {

// The source is taken by value: the coroutine outlives its caller's arguments once it suspends,
// and a reference would dangle. The container is used before the wait and not after it.
QCoro::Task<> relancer(Conteneur *k, Source source, ServicesDuGuide::FinDeRelance fin)
{
    std::optional<QString> echec;
    bool monte = false;
    try {
        auto tache = controleurDImport(*k).rafraichirGuide(source, {});
        const ResultatDuGuide r = co_await std::move(tache);
        monte = r.issue == u"ok";
        if (r.issue == u"erreur")
            echec = QStringLiteral("ErreurGuide");
    } catch (const Erreur &e) {
        echec = e.type();
    } catch (const std::exception &) {
        echec = QStringLiteral("std::exception");
    }
    // Outside the try block, so both handlers and the normal path meet here and `fin` is called
    // once. An issue that is neither "ok" nor "erreur" reaches it with no failure and no raised
    // version.
    fin(echec, monte);
}

class FabriqueDuConteneur final : public FabriqueDesServicesDuGuide {
public:
    explicit FabriqueDuConteneur(Conteneur &k) : k_(k) {}
    std::unique_ptr<ServicesDuGuide> creer() override { return std::make_unique<ServicesDuGuideDuConteneur>(k_); }

private:
    Conteneur &k_;
};

} // namespace

ContexteDeFond ServicesDuGuideDuConteneur::contexte(int versionDuCatalogue)
{
    Conteneur *k = vivant();
    return k ? contexteDeFond(k->lire(repoProvider), versionDuCatalogue) : ContexteDeFond{};
}

void ServicesDuGuideDuConteneur::monterLeCatalogue()
{
    if (Conteneur *k = vivant())
        k->monter(catalogVersionProvider);
}

std::optional<QString> ServicesDuGuideDuConteneur::derniereCategorie()
{
    Conteneur *k = vivant();
    return k ? torvDerniereCategorieDuFil(k->lire(torvDbProvider)) : std::nullopt;
}

// `fin` can run before this method returns, as it does at once when the container is gone. Callers
// must therefore have set their own state before the call, as retryEpg does with relanceEnCours_.
void ServicesDuGuideDuConteneur::relancerLeGuide(const Source &source, FinDeRelance fin)
{
    Conteneur *k = vivant();
    if (!k) {
        fin(QStringLiteral("arret"), false);
        return;
    }
    relancer(k, source, std::move(fin));
}

const Fournisseur<FabriqueDesServicesDuGuide> fabriqueDesServicesDuGuideProvider{
    "fabriqueDesServicesDuGuideProvider",
    [](Creation &c) { return std::make_shared<FabriqueDuConteneur>(c.conteneur()); }};

GuidePageState::GuidePageState(QObject *parent)
    : QObject(parent)
{
    if (Conteneur *k = conteneurCourant()) {
        conteneur_ = k;
        services_ = k->lire(fabriqueDesServicesDuGuideProvider).creer();
        memoire_ = services_->memoire();
        executeur_ = services_->executeur();
        // The catalogue version is watched: a change rebuilds the page.
        ecoutes_ << k->ecouter(catalogVersionProvider, [this](const int &, const int &) {
            // A hidden page skips the rebuild. The new version is not lost, since construire reads
            // it afresh from the services at the next rebuild.
            if (ongletVisible_)
                rebatir();
        });
    }
    initialiser();
}

// The memory and worker are read from the services_ member, not from the moved-out parameter. This
// relies on services_ being declared before them in the class, as members are initialised in
// declaration order. No container is recorded here, so nothing is listened to.
GuidePageState::GuidePageState(std::unique_ptr<ServicesDuGuide> services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , memoire_(services_ ? services_->memoire() : nullptr)
    , executeur_(services_ ? services_->executeur() : nullptr)
{
    initialiser();
}

GuidePageState::~GuidePageState()
{
    // The timer and the listeners capture `this`, so they must go with the page. The container may
    // have died first, hence the check before its listeners are taken back. vivant_ is declared
    // last and so destroyed first: pending callbacks see the page as gone before its other members
    // are.
    if (horlogeMinuteur_)
        minuteriesDuFil().annuler(*horlogeMinuteur_);
    if (Conteneur *k = conteneurVivant(conteneur_))
        for (quint64 e : ecoutes_)
            k->oublierEcoute(e);
}

void GuidePageState::initialiser()
{
    const QDateTime maintenant = maintenantLocal();
    horloge_ = maintenant;
    // Comes before any kept state is applied, because appliquerEtat may widen the window and needs
    // the base window set here.
    computeWindow(maintenant);
    if (memoire_)
        memoire_->reprendre();
    regard_ = services_ ? services_->regard() : QString();
    if (memoire_) {
        if (const auto *retenue = memoire_->guide(regard_); retenue && retenue->donnees->listesChargees) {
            const std::optional<QString> derniere = services_ ? services_->derniereCategorie() : std::nullopt;
            const auto &cats = retenue->donnees->categories;
            // Kept lists are passed over when the channel watched last belongs to another category
            // that is still listed. With "12" kept and "7" watched since, the page waits for the
            // answer that opens on "7"; if "7" is no longer among the categories, the lists of
            // "12" are shown.
            const bool autre = derniere && derniere != retenue->donnees->categorie
                               && std::any_of(cats.begin(), cats.end(),
                                              [&](const Category &c) { return c.catId == *derniere; });
            if (!autre) {
                donnees_ = retenue->donnees;
                generationAffichee_ = retenue->generationDuDepot;
                categorie_ = donnees_->categorie;
                appliquerEtat(*donnees_);
                // The kept state may have aged: a guide that ended at 14:00 must not be drawn as
                // current when the page opens at 15:00. The page then starts in the "perime" form.
                if (aDuGuide_ && finDuGuide_ && *finDuGuide_ < maintenant)
                    aDuGuide_ = false;
            }
        }
    }
    if (services_)
        mesure_ = services_->mesurer(donnees_ != nullptr);
    versionCatalogue_ = services_ ? services_->versionDuCatalogue() : 0;
    // Asked before rebatir, so that generationDemandee_ is already set and construire does not ask
    // for the same generation twice. versionCatalogue_ has to be read earlier still, since the
    // request's context carries it.
    demanderListes(true);
    armerHorloge();
    rebatir();
}

void GuidePageState::armerHorloge()
{
    const std::weak_ptr<bool> vie = vivant_;
    // The timer is armed again after each firing. Its number is forgotten first, being spent, so
    // the destructor cancels only a timer still to come. A tick that falls while the tab is hidden
    // is just noted: ongletReapparu makes up for all the missed ones with a single tic.
    horlogeMinuteur_ = minuteriesDuFil().armer(std::chrono::milliseconds(kHorlogeMs), [this, vie] {
        if (vie.expired())
            return;
        horlogeMinuteur_.reset();
        if (ongletVisible_)
            tic();
        else
            ticManque_ = true;
        armerHorloge();
    });
}

// ---- Window and clock ---------------------------------------------------------------------

void GuidePageState::computeWindow(const QDateTime &maintenant)
{
    fenetreDeBase_ = fenetreDuGuide(maintenant);
    // The base window and its instant are kept, so that etendreFenetre can start again from them
    // when the guide's bounds change instead of widening a window already widened.
    maintenantDeBase_ = maintenant;
    etendreFenetre();
}

void GuidePageState::etendreFenetre()
{
    const auto [debut, fin] = fenetreAvecLeGuide(fenetreDeBase_, maintenantDeBase_, debutDuGuide_, finDuGuide_);
    const QDateTime avant = windowStart_;
    windowStart_ = debut;
    windowEnd_ = fin;
    slotCount_ = creneauxDuGuide(debut, fin);
    // Tells the view how far its content moved right. If the start goes from 18:00 back to 16:00
    // at 340 pixels per hour, the offset must grow by 680 to keep the same programmes in view. On
    // the first call there is no earlier start, hence nothing to hold in place.
    if (avant.isValid() && debut < avant)
        emit fenetreElargie(xDuGuide(debut, avant, pxParHeure_));
}

void GuidePageState::recentreOnNow(const QDateTime &t)
{
    // Clamped at 0 for an instant less than kRecentrage pixels after the window's start, where the
    // view cannot scroll further left.
    emit recentrer(std::max(0.0, xDuGuide(windowStart_, t, pxParHeure_) - kRecentrage));
}

double GuidePageState::x(double instantMs) const
{
    return xDuGuide(windowStart_, QDateTime::fromMSecsSinceEpoch(qint64(instantMs)), pxParHeure_);
}

double GuidePageState::decalageDOuverture() const
{
    return std::max(0.0, xDuGuide(windowStart_, maintenantLocal(), pxParHeure_) - kRecentrage);
}

void GuidePageState::tic()
{
    const QDateTime maintenant = maintenantLocal();
    bool refaire = false;
    // The window is made anew once less than two hours of it remain: with an end at 22:00, that is
    // the first tick after 20:00. The view is recentred too, since its offset was counted from the
    // former start.
    if (maintenant > windowEnd_.addSecs(-7200)) {
        computeWindow(maintenant);
        recentreOnNow(maintenant);
        refaire = true;
    }
    if (aDuGuide_ && finDuGuide_ && maintenant > *finDuGuide_) {
        aDuGuide_ = false;
        // Restarts the count, so that the shorter delay used without a guide runs from the moment
        // the guide ended and not from the last answer.
        depuisDonnees_.emplace();
        refaire = true;
    }
    if (refaire)
        rebatir();
    horloge_ = maintenant;
    emit horlogeChange();
}

void GuidePageState::ongletReapparu()
{
    if (services_)
        mesure_ = services_->mesurer(donnees_ != nullptr);
    const QString regard = services_ ? services_->regard() : QString();
    // The viewer key changed, so the lists shown belong to another view. Clearing etatConnu_ puts
    // the page back to "chargement" and makes the next answer count as a change. The request at
    // the end takes a new ticket, which also discards a list answer still on its way for the
    // former key.
    if (regard != regard_) {
        regard_ = regard;
        donnees_.reset();
        etatConnu_ = false;
        rebatir();
    }
    if (ticManque_) {
        ticManque_ = false;
        tic();
    }
    demanderListes(true);
}

// ---- Requests and answers ----------------------------------------------------------------

void GuidePageState::demanderListes(bool choisir)
{
    if (!executeur_)
        return;
    // The generation and the version are noted when asking, not when the answer arrives. If the
    // data moves on in between, the answer is filed under the older generation and construire sees
    // that newer lists are needed.
    const int ticket = ++ticketListe_;
    const int generation = services_ ? services_->generation() : 0;
    generationDemandee_ = generation;
    const int version = versionCatalogue_;
    DemandeGuide demande{.maintenant = maintenantLocal(),
                         .avecListes = true,
                         .prechargement = false,
                         .categorie = categorie_,
                         .choisirOuverture = choisir,
                         .categoriePreferee = services_ ? services_->derniereCategorie() : std::nullopt,
                         .debut = windowStart_,
                         .fin = windowEnd_,
                         .limite = kChainesAvecProgrammes};
    const std::weak_ptr<bool> vie = vivant_;
    executeur_->demander(std::move(demande), contexte())
        .then(this, [this, vie, ticket, choisir, generation, version](std::optional<DonneesGuide> reponse) {
            // Only the latest request counts. When two categories are chosen in quick succession,
            // the answer for the first is dropped even if it arrives last.
            if (vie.expired() || !reponse || ticket != ticketListe_)
                return;
            poser(std::make_shared<const DonneesGuide>(std::move(*reponse)), choisir, generation, version);
        });
}

void GuidePageState::poser(std::shared_ptr<const DonneesGuide> d, bool choisir, int generation, int version)
{
    if (mesure_)
        mesure_->donneesArrivees();
    // Stored before any rebuild, so that rows redrawn on `change` find their programmes in memory
    // instead of asking for them.
    if (memoire_ && d->debut && d->fin)
        memoire_->poserProgrammes(d->programmes, *d->debut, *d->fin, version);
    // When the lists are the same, the shown ones are kept and take the new guide state alone.
    const bool meme = donnees_ && memesListesDuGuide(*donnees_, *d);
    const std::shared_ptr<const DonneesGuide> montree =
        meme ? std::make_shared<const DonneesGuide>(donnees_->avecEtat(*d)) : d;
    generationAffichee_ = generation;
    if (d->listesChargees) {
        listesRecues_ = true;
        categorie_ = d->categorie;
        // Only a request that let the answer choose fixes the opening category. This must precede
        // aGarder, which compares against it.
        if (choisir) {
            categorieDOuverture_ = d->categorie;
            ouvertureConnue_ = true;
        }
    }
    if (aGarder(*montree))
        garder(montree, generation);
    // Set ahead of rebatir: construire would otherwise judge this fresh answer by the age and
    // version of the former one and might start a needless state check.
    depuisDonnees_.emplace();
    versionVerifiee_ = versionCatalogue_;
    // Must be worked out before appliquerEtat, which overwrites the members it compares with.
    const bool change = !meme || etatChange(*d);
    if (meme && !change) {
        // The same lists: the model keeps its rows and the grid its scroll.
        donnees_ = montree;
        return;
    }
    donnees_ = montree;
    appliquerEtat(*d);
    rebatir();
}

void GuidePageState::garder(const std::shared_ptr<const DonneesGuide> &d, int generation)
{
    if (memoire_)
        memoire_->dernierGuide = MemoireDuDirect::Retenue<DonneesGuide>{d, generation, regard_};
}

bool GuidePageState::aGarder(const DonneesGuide &d) const
{
    if (!d.listesChargees)
        return true;
    // Lists are kept for the next opening only if they show the category the page opened on. If it
    // opened on "7" and the viewer then browses "12", memory still holds "7".
    return ouvertureConnue_ && d.categorie == categorieDOuverture_;
}

void GuidePageState::appliquerEtat(const DonneesGuide &d)
{
    etatConnu_ = true;
    aDuGuide_ = d.etat.aDesProgrammes;
    erreurGuide_ = d.etat.erreur;
    // The window is worked out again only if a bound really moved, which spares the view a
    // needless shift.
    if (!memeInstant(finDuGuide_, d.etat.finDuGuide) || !memeInstant(debutDuGuide_, d.etat.debutDuGuide)) {
        finDuGuide_ = d.etat.finDuGuide;
        debutDuGuide_ = d.etat.debutDuGuide;
        etendreFenetre();
    }
}

bool GuidePageState::etatChange(const DonneesGuide &d) const
{
    // Compared with the members rather than with donnees_, because tic and initialiser can turn
    // aDuGuide_ off on their own. While no state is known, whatever arrives is a change.
    if (!etatConnu_)
        return true;
    return d.etat.aDesProgrammes != aDuGuide_ || !memeInstant(d.etat.finDuGuide, finDuGuide_)
           || !memeInstant(d.etat.debutDuGuide, debutDuGuide_) || d.etat.erreur != erreurGuide_;
}

void GuidePageState::verifierEnFond()
{
    // One check at a time, as rebuilds may follow each other faster than the answers. The version
    // is marked as checked when asking, so that it does not trigger another check by itself.
    if (verifEnCours_ || !executeur_)
        return;
    verifEnCours_ = true;
    versionVerifiee_ = versionCatalogue_;
    const int ticket = ++ticketEtat_;
    const std::weak_ptr<bool> vie = vivant_;
    executeur_->demander(DemandeGuide{.maintenant = maintenantLocal()}, contexte())
        .then(this, [this, vie, ticket](std::optional<DonneesGuide> reponse) {
            if (vie.expired())
                return;
            // Released and timed anew even for an empty answer; otherwise checks would stop for
            // good, or start again at the very next rebuild.
            verifEnCours_ = false;
            depuisDonnees_.emplace();
            if (!reponse || ticket != ticketEtat_)
                return;
            if (!donnees_ || donnees_->sourceActive == reponse->sourceActive) {
                // Read before poserEtat, which replaces donnees_. Once programmes have appeared
                // and the page has no lists yet, they are asked for, with the opening choice if
                // none were ever received. When the active source differs, the state alone is not
                // enough and the lists are asked again.
                const bool sansListes = !donnees_ || !donnees_->listesChargees;
                poserEtat(*reponse);
                if (reponse->etat.aDesProgrammes && sansListes)
                    demanderListes(!listesRecues_);
            } else {
                demanderListes(true);
            }
        });
}

void GuidePageState::poserEtat(const DonneesGuide &d)
{
    // Without earlier data the state answer itself becomes donnees_, with no lists: the model
    // stays empty and forme can move on from "chargement". generationAffichee_ is left alone,
    // since no list was renewed.
    const std::shared_ptr<const DonneesGuide> montree =
        donnees_ ? std::make_shared<const DonneesGuide>(donnees_->avecEtat(d))
                 : std::make_shared<const DonneesGuide>(d);
    if (aGarder(*montree))
        garder(montree, generationAffichee_.value_or(0));
    const bool change = etatChange(d);
    donnees_ = montree;
    if (change) {
        appliquerEtat(d);
        rebatir();
    }
}

// ---- Rebuilds --------------------------------------------------------------------------------

void GuidePageState::rebatir()
{
    ++reconstructions_;
    // Filled before `change` is emitted, so that bindings read again on that signal find the rows
    // in step with the page. Without loaded lists the model is emptied.
    modele_.poser(donnees_ && donnees_->listesChargees ? donnees_ : nullptr);
    emit change();
    construire();
}

void GuidePageState::construire()
{
    instrumentImages().construit(QStringLiteral("Guide"));
    versionCatalogue_ = services_ ? services_->versionDuCatalogue() : versionCatalogue_;
    if (donnees_ && donnees_->listesChargees && services_) {
        const int courante = services_->generation();
        // The second test avoids one request per rebuild while an answer is awaited. With lists of
        // generation 3 shown and 4 current, the first rebuild asks and the following ones do not.
        // The category is left as it is.
        if (generationAffichee_ != courante && generationDemandee_ != courante)
            demanderListes(false);
    }
    if (etatConnu_ && depuisDonnees_) {
        // A check falls due after 60 s with a guide and 3 s without. Without a guide, a catalogue
        // version not yet checked makes it due at once, as it may have brought programmes. No
        // timer is armed for this: the delays are looked at only when construire runs.
        const qint64 ecoule = depuisDonnees_->ecouleMs();
        if ((aDuGuide_ && ecoule >= kVerifAvecGuideMs) || (!aDuGuide_ && ecoule >= kVerifSansGuideMs)
            || (!aDuGuide_ && versionVerifiee_ != versionCatalogue_))
            verifierEnFond();
    }
}

void GuidePageState::poserPxParHeure(double px, double k)
{
    if (k > 0)
        facteur_ = k;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // The recentring comes after the new scale is stored, as it works out its offset from it.
    if (!(px > 0) || px == pxParHeure_)
        return;
    pxParHeure_ = px;
    recentreOnNow(maintenantLocal());
    emit change();
}

void GuidePageState::poserLargeurVue(double largeur, double decalage)
{
    // NaN differs from itself and would pass the equality test on every call, hence the finite
    // check. The slice depends on the width, so it is worked out again for the offset given.
    if (!std::isfinite(largeur) || largeur == largeurVue_)
        return;
    largeurVue_ = largeur;
    emit change();
    majTranche(decalage);
}

void GuidePageState::majTranche(double decalage)
{
    decalage_ = decalage;
    if (!(largeurVue_ > 0))
        return;
    const double t = trancheDuGuide(decalage, largeurVue_);
    // Scrolling within one slice stays silent: rows are told to redraw when the slice changes, not
    // at each pixel.
    if (t != tranche_) {
        tranche_ = t;
        emit trancheChange();
    }
}

// ---- Category choice and retry ------------------------------------------------------------------

void GuidePageState::choisirCategorie(const QString &id)
{
    choisirCategorie(id.isEmpty() ? std::nullopt : std::optional(id));
}

void GuidePageState::choisirCategorie(const std::optional<QString> &id)
{
    // Compared with the category asked for, which changes at once, while the label and the menu
    // follow donnees_ and change with the answer. The request does not choose an opening, so
    // browsing leaves the opening category as it was.
    if (id == categorie_)
        return;
    categorie_ = id;
    demanderListes(false);
}

void GuidePageState::retryEpg()
{
    if (!donnees_ || !donnees_->source || relanceEnCours_ || !services_)
        return;
    // Set and shown before the refresh starts, since its end may be reported before
    // relancerLeGuide returns. The source is copied because donnees_ can be replaced in the
    // meantime.
    relanceEnCours_ = true;
    rebatir();
    const Source source = *donnees_->source;
    const std::weak_ptr<bool> vie = vivant_;
    services_->relancerLeGuide(source, [this, vie, source](std::optional<QString> echec, bool catalogueMonte) {
        // Silent for the viewer; the log says which source failed and how, never its address.
        if (echec)
            torvJournal(QStringLiteral("guide: relance sans suite (source %1, hote %2, %3)")
                            .arg(source.id)
                            .arg(hoteDeLaSource(source), *echec));
        // The log line above uses captured values alone and is written even if the page has gone;
        // from here on members are touched. The lists are asked for whether or not the refresh
        // worked, and before rebatir, so that construire finds the current generation already
        // requested.
        if (vie.expired())
            return;
        demanderListes(!listesRecues_);
        relanceEnCours_ = false;
        rebatir();
        // The page raises the catalogue version once, unless the refresh already did.
        if (!catalogueMonte && services_)
            services_->monterLeCatalogue();
    });
}

// ---- What the page shows ------------------------------------------------------------------------

bool GuidePageState::erreurDeLecture() const
{
    return erreurGuide_ == kEpgErreurIllisible;
}

QString GuidePageState::forme() const
{
    if (!etatConnu_)
        return QStringLiteral("chargement");
    // The order of the tests decides the form: an error wins over an expired guide, and a guide
    // without a known end is still being prepared. With no programmes, no error and an end at
    // yesterday noon, the form is "perime".
    if (!aDuGuide_) {
        if (erreurGuide_ && !erreurGuide_->isEmpty())
            return QStringLiteral("erreur");
        if (!finDuGuide_)
            return QStringLiteral("preparation");
        return QStringLiteral("perime");
    }
    if (!donnees_ || !donnees_->listesChargees)
        return QStringLiteral("attente");
    if (donnees_->chaines.empty())
        return QStringLiteral("vide");
    return QStringLiteral("grille");
}

QString GuidePageState::finEnClair() const
{
    return finDuGuide_ ? finDuGuideEnClair(*finDuGuide_, francais()) : QString();
}

QStringList GuidePageState::libellesDesCategories() const
{
    QStringList noms;
    if (donnees_)
        for (const Category &c : donnees_->categories)
            noms.append(c.name);
    // The result is read by the same index as the categories, here below and in
    // entreesDeCategories, so it must hold one label per category in the same order.
    return libellesDeCategories(noms);
}

QString GuidePageState::libelleCategorie() const
{
    if (donnees_ && donnees_->categorie) {
        const QStringList libelles = libellesDesCategories();
        for (std::size_t i = 0; i < donnees_->categories.size(); ++i)
            if (donnees_->categories[i].catId == *donnees_->categorie)
                return libelles[qsizetype(i)];
    }
    return textes(francais()).guideAllChannels();
}

QList<LigneDeMenu> GuidePageState::entreesDeCategories() const
{
    QList<LigneDeMenu> entrees;
    if (!donnees_ || donnees_->categories.empty())
        return entrees;
    const std::optional<QString> &courante = donnees_->categorie;
    auto entree = [](const QString &valeur, const QString &libelle, bool c) {
        return LigneDeMenu{libelle, valeur, 40, c};
    };
    // The entry for all channels carries an empty value, which choisirCategorie turns back into no
    // category. It is checked when the shown data has none, in which case no other entry matches.
    entrees.append(entree(QString(), textes(francais()).guideAllChannels(),
                          !courante));
    const QStringList libelles = libellesDesCategories();
    for (std::size_t i = 0; i < donnees_->categories.size(); ++i)
        entrees.append(entree(donnees_->categories[i].catId, libelles[qsizetype(i)],
                              courante == donnees_->categories[i].catId));
    return entrees;
}

// ---- Rows ---------------------------------------------------------------------------------------

const Channel *GuidePageState::chaineA(int rang) const
{
    if (!donnees_ || rang < 0 || rang >= int(donnees_->chaines.size()))
        return nullptr;
    // Points into donnees_ and lasts no longer than that object. Code that may see donnees_
    // replaced must copy the channel, as jouerChaine and revoir do.
    return &donnees_->chaines[std::size_t(rang)];
}

MemoireDuDirect::Programmes GuidePageState::enMemoire(const Channel &chaine, int rang) const
{
    if (!memoire_ || !chaine.epgId || chaine.epgId->isEmpty())
        return nullptr;
    // A null result means the programmes are not in memory, whereas an empty list means they were
    // read and there are none; ligne draws the two differently.
    MemoireDuDirect::Programmes p =
        memoire_->programmes(*chaine.epgId, chaine.sourceId, windowStart_, windowEnd_, versionCatalogue_);
    if (p)
        return p;
    std::vector<PaireDuDirect> voisines;
    if (donnees_) {
        const int n = int(donnees_->chaines.size());
        // The row itself is in the range, which is cut at both ends of the list: from row 0 it
        // covers rows 0 to kVoisinsDeLigne. Reading one missing row thus gets its neighbours ready
        // too. If the range yields nothing, the channel is asked for alone.
        for (int i = std::max(0, rang - kVoisinsDeLigne); i <= std::min(n - 1, rang + kVoisinsDeLigne); ++i) {
            const Channel &c = donnees_->chaines[std::size_t(i)];
            if (c.epgId && !c.epgId->isEmpty())
                voisines.push_back({*c.epgId, c.sourceId});
        }
    }
    if (voisines.empty())
        voisines.push_back({*chaine.epgId, chaine.sourceId});
    memoire_->anticiperProgrammes(voisines, windowStart_, windowEnd_, versionCatalogue_);
    return nullptr;
}

QString GuidePageState::cleDeLigne(int rang)
{
    const Channel *c = chaineA(rang);
    if (!c)
        return {};
    if (!c->epgId || c->epgId->isEmpty())
        return QStringLiteral("sans");
    const MemoireDuDirect::Programmes p = enMemoire(*c, rang);
    // The address of the list serves as its identity, so a row knows it is out of date when this
    // key differs from the `cle` it was drawn with. ligne must build its keys in the same way.
    return p ? QString::number(quintptr(p.get()), 16) : QString();
}

LigneDessinee GuidePageState::ligne(int rang, double maintenantMs)
{
    LigneDessinee ligne;
    const Channel *c = chaineA(rang);
    if (!c)
        return ligne;
    const bool sansGuide = !c->epgId || c->epgId->isEmpty();
    const MemoireDuDirect::Programmes p = sansGuide ? nullptr : enMemoire(*c, rang);
    // Leaves the default "vide" form and an empty key: the programmes have just been asked for,
    // and the row is to be drawn again once its key changes.
    if (!sansGuide && !p)
        return ligne;
    if (sansGuide || p->empty()) {
        ligne.etat = QStringLiteral("sans");
        ligne.cle = sansGuide ? QStringLiteral("sans") : QString::number(quintptr(p.get()), 16);
        return ligne;
    }
    const QDateTime maintenant = QDateTime::fromMSecsSinceEpoch(qint64(maintenantMs));
    const LigneDuGuide l = disposerLigneDuGuide(*p, windowStart_, largeurTotale(), pxParHeure_,
                                                facteur_, maintenant,
                                                tranche_, largeurVue_);
    ligne.etat = QStringLiteral("blocs");
    ligne.blocs.reserve(qsizetype(l.blocs.size()));
    for (const BlocDuGuide &b : l.blocs) {
        // `index` is the position in the full programme list, not among the blocks drawn, so
        // feuille and revoir can find the programme again whatever slice is shown.
        const EpgEntry &e = (*p)[std::size_t(b.index)];
        ligne.blocs.append({b.x0, b.largeur, e.title,
                            hhmm(e.start.toLocalTime()) + QStringLiteral(" – ") + hhmm(e.stop.toLocalTime()),
                            b.enCours, b.passe, b.index, double(e.start.toMSecsSinceEpoch())});
    }
    ligne.prochain = l.prochainChangement ? double(l.prochainChangement->toMSecsSinceEpoch()) : 0.0;
    ligne.cle = QString::number(quintptr(p.get()), 16);
    return ligne;
}

QString GuidePageState::hhmmDe(double instantMs) const
{
    return hhmm(QDateTime::fromMSecsSinceEpoch(qint64(instantMs)).toLocalTime());
}

QString GuidePageState::jourDe(double instantMs) const
{
    return jourDuGuide(QDateTime::fromMSecsSinceEpoch(qint64(instantMs)), francais());
}

QString GuidePageState::dateDe(double instantMs) const
{
    return dateDuGuide(QDateTime::fromMSecsSinceEpoch(qint64(instantMs)), francais());
}

bool GuidePageState::minuit(double instantMs) const
{
    const QTime t = QDateTime::fromMSecsSinceEpoch(qint64(instantMs)).toLocalTime().time();
    // Taken in local time and to the minute: 00:00:59 still counts as midnight, 00:01:00 does not.
    return t.hour() == 0 && t.minute() == 0;
}

// ---- The sheet and playing ------------------------------------------------------------------------

double GuidePageState::voisinDe(int rang, double debutMs, bool apres)
{
    const Channel *c = chaineA(rang);
    const MemoireDuDirect::Programmes p = c ? enMemoire(*c, rang) : nullptr;
    if (!p)
        return 0;
    const qint64 ici = qint64(debutMs);
    const auto dansLaFenetre = [&](const EpgEntry &e) {
        // Both bounds are strict: a programme ending exactly at the window's start is left out, as
        // is one with no length or with its end before its start.
        return e.start < e.stop && e.stop > windowStart_ && e.start < windowEnd_;
    };
    std::optional<qint64> trouve;
    for (const EpgEntry &e : *p) {
        if (!dansLaFenetre(e))
            continue;
        const qint64 t = e.start.toMSecsSinceEpoch();
        // Keeps the closest start on the wanted side, so the list need not be sorted. With starts
        // at 18:00, 19:00 and 20:30, going on from 19:00 gives 20:30 and going back gives 18:00.
        if (apres ? t > ici && (!trouve || t < *trouve) : t < ici && (!trouve || t > *trouve))
            trouve = t;
    }
    return trouve ? double(*trouve) : 0;
}

QList<JourMontre> GuidePageState::jours(double debutMs, double finMs, double horlogeMs, bool francais) const
{
    QList<JourMontre> liste;
    // The `francais` argument hides the member function of that name: the caller's language
    // applies here, not the one of the services.
    for (const JourDuGuide &j : joursDuGuide(QDateTime::fromMSecsSinceEpoch(qint64(debutMs)),
                                             QDateTime::fromMSecsSinceEpoch(qint64(finMs)),
                                             QDateTime::fromMSecsSinceEpoch(qint64(horlogeMs)), francais))
        liste.append({j.texte, double(j.debut.toMSecsSinceEpoch()), j.aujourdhui});
    return liste;
}

FeuilleDuProgramme GuidePageState::feuille(int rang, int index)
{
    const Channel *c = chaineA(rang);
    if (!c)
        return {};
    const MemoireDuDirect::Programmes p = enMemoire(*c, rang);
    // The index comes from a row drawn earlier, and the list in memory may have been replaced or
    // dropped since. The sheet is then returned with `trouvee` false.
    if (!p || index < 0 || index >= int(p->size()))
        return {};
    const EpgEntry &e = (*p)[std::size_t(index)];
    const QDateTime maintenant = maintenantLocal();
    const bool fr = francais();
    const QString nom = modele_.nomA(rang);
    QString info = (nom.isEmpty() ? nettoyerNomDeChaine(c->name) : nom) + QStringLiteral(" · ")
                   + prefixeDuJour(e.start, maintenant, fr) + hhmm(e.start.toLocalTime()) + QStringLiteral(" – ")
                   + hhmm(e.stop.toLocalTime());
    if (e.isNow(maintenant))
        info += QStringLiteral(" · ") + textes(fr).guideOnNow();
    return {true, e.title, info, e.descr.value_or(QString()).trimmed(), replayPossible(*c, e, maintenant)};
}

void GuidePageState::jouerChaine(int rang)
{
    if (const Channel *c = chaineA(rang))
        playChannel(Channel(*c));
}

void GuidePageState::revoir(int rang, int index)
{
    const Channel *c = chaineA(rang);
    if (!c)
        return;
    const MemoireDuDirect::Programmes p = enMemoire(*c, rang);
    if (!p || index < 0 || index >= int(p->size()))
        return;
    playCatchup(Channel(*c), (*p)[std::size_t(index)]);
}

void GuidePageState::playChannel(const Channel &chaine)
{
    // Read before any other work, so that the start time handed to the player's launch includes
    // what is done here.
    const qint64 instant = monotoneMs();
    const std::optional<Source> source = donnees_ ? donnees_->sourceDe(chaine.sourceId) : std::nullopt;
    if (!source) {
        if (services_)
            services_->message(page_, textes(francais()).guideThisProviderIsNoLonger());
        return;
    }
    if (services_)
        services_->retenirCategorie(chaine);
    const QString enVigueur = services_ ? services_->extensionDuDirect() : QString();
    // donnees_ is surely set at this point, since the source was found in it. Its extension serves
    // only when the services give none.
    lancerLaChaine(this, chaine, *source, enVigueur.isEmpty() ? donnees_->extension : enVigueur,
                   DepartDuDirect{FaconDeDepart::guide, instant}, [this](const PlayLoad &charge) {
                       if (services_)
                           services_->lire(charge);
                   });
}

void GuidePageState::playCatchup(const Channel &chaine, const EpgEntry &programme)
{
    const std::optional<Source> source = donnees_ ? donnees_->sourceDe(chaine.sourceId) : std::nullopt;
    if (!source)
        return;
    // The load carries the panel's credentials: it goes to the player only.
    quandLesIdentifiantsSontOuverts(this, *source, QStringLiteral("le rattrapage"),
                                    [this, chaine, programme](const Source &ouverte) {
                                        // May run later than this call, hence the copies of the
                                        // channel and the programme. The load is built from the
                                        // opened source passed in, not from the one looked up
                                        // above, and nothing plays if no load can be made.
                                        const std::optional<PlayLoad> charge =
                                            Repo::chargeDuRattrapage(chaine, programme, ouverte);
                                        if (charge && services_)
                                            services_->lire(*charge);
                                    });
}

} // namespace quelso
