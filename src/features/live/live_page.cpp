/*
 * Runs the live channel page: it loads the channel list through a background executor, groups it
 * by category, filters it by search, and answers what the rows and the preview show. Two bundles
 * carry the data, the full list and the one displayed, which is either that same list or a search
 * result. Changes to the bundle or the category go through miseAJour(), which regroups, refills
 * the model and then signals. Numbered tickets discard late answers, and timers watch a weak
 * pointer in case the page is gone.
 */
#include "features/live/live_page.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/router.h"
#include "core/heures.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "core/minuteries.h"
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
#include "widgets/antenne.h"
#include "widgets/chaines.h"
#include "widgets/chiffre_de_touche.h"

#include <QColor>
#include <QSet>

#include <algorithm>

namespace quelso {

using namespace std::chrono_literals;

// The leading NUL character keeps this key apart from ordinary category ids, which share the same
// field.
const QString LivePageState::kCleAutres = QString(QChar(0)) + QStringLiteral("autres");

// A signature of the categories and their order, such as "3|7|12"; group() compares it to know
// whether its work still holds.
QString clesDesCategories(const std::vector<Category> &categories)
{
    QString cles;
    for (const Category &c : categories) {
        if (!cles.isEmpty())
            cles += u'|';
        cles += c.catId;
    }
    return cles;
}

// ---- The list model --------------------------------------------------------------

int ModeleDesChaines::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() || !liste_ ? 0 : int(liste_->size());
}

QVariant ModeleDesChaines::data(const QModelIndex &index, int role) const
{
    if (!liste_ || !index.isValid() || index.row() >= int(liste_->size()))
        return {};
    const Channel &c = (*liste_)[std::size_t(index.row())];
    switch (role) {
    case cle:
        // Source and stream ids together, since two sources may use the same stream id.
        return QString(QString::number(c.sourceId) + u'|' + c.streamId);
    case nom:
        // Read by row from a list that runs parallel to the channels, filled by poser().
        return noms_.value(index.row());
    case numero:
        return c.num ? QString::number(*c.num) : QString();
    case logo:
        return c.logo.value_or(QString());
    case replay:
        return c.archive > 0;
    case sourceId:
        return c.sourceId;
    case streamId:
        return c.streamId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ModeleDesChaines::roleNames() const
{
    return {{cle, "cle"},           {nom, "nom"},           {numero, "numero"},    {logo, "logo"},
            {replay, "replay"},     {sourceId, "sourceId"}, {streamId, "streamId"}};
}

void ModeleDesChaines::poser(ListeDeChaines liste)
{
    // The same pointer means the same rows. Skipping the reset spares the view from rebuilding its
    // delegates and losing its scroll position.
    if (liste == liste_)
        return;
    beginResetModel();
    liste_ = std::move(liste);
    QStringList bruts;
    if (liste_) {
        bruts.reserve(qsizetype(liste_->size()));
        for (const Channel *c : liste_->chaines)
            bruts.append(c->name);
    }
    // The names are cleaned as one list, inside the reset, so that rows and names are replaced
    // together.
    noms_ = nomsDeChaines(bruts);
    endResetModel();
}

QString ModeleDesChaines::nomAffiche(const Channel &chaine) const
{
    // Prefers the name as the list shows it; a channel outside the list has its name cleaned on
    // its own.
    if (liste_)
        for (std::size_t i = 0; i < liste_->size(); ++i)
            if ((*liste_)[i].id == chaine.id)
                return noms_.value(qsizetype(i));
    return nettoyerNomDeChaine(chaine.name);
}

// ---- Creation --------------------------------------------------------------------

ContexteDeFond ServicesDuDirectDuConteneur::contexte()
{
    // The container may already be gone, in which case an empty context is returned.
    Conteneur *k = vivant();
    return k ? contexteDeFond(k->lire(repoProvider), k->lire(catalogVersionProvider)) : ContexteDeFond{};
}

std::optional<QString> ServicesDuDirectDuConteneur::etapeDImport()
{
    Conteneur *k = vivant();
    if (!k)
        return std::nullopt;
    const ImportState &etat = k->lire(importStateProvider);
    // The stage counts only while an import runs; a stage left from a finished one reads as none.
    return etat.running ? std::optional(etat.stage) : std::nullopt;
}

namespace {

class FabriqueDuConteneur final : public FabriqueDesServicesDuDirect {
public:
    // Holds the container by reference, so the factory must not outlive it.
    explicit FabriqueDuConteneur(Conteneur &k) : k_(k) {}
    std::unique_ptr<ServicesDuDirect> creer() override { return std::make_unique<ServicesDuDirectDuConteneur>(k_); }

private:
    Conteneur &k_;
};

} // namespace

const Fournisseur<FabriqueDesServicesDuDirect> fabriqueDesServicesDuDirectProvider{
    "fabriqueDesServicesDuDirectProvider",
    [](Creation &c) { return std::make_shared<FabriqueDuConteneur>(c.conteneur()); }};

LivePageState::LivePageState(QObject *parent)
    : QObject(parent)
    , antennes_(nullptr)
{
    // With no current container the page has no services, memory or executor, which is why the
    // methods below test these pointers.
    if (Conteneur *k = conteneurCourant()) {
        conteneur_ = k;
        services_ = k->lire(fabriqueDesServicesDuDirectProvider).creer();
        memoire_ = services_->memoire();
        executeur_ = services_->executeur();
        antennes_ = Antennes(memoire_);
        // Each build watches the catalogue: a new generation asks the list again.
        ecoutes_ << k->ecouter(catalogVersionProvider, [this](const int &, const int &) {
            // A hidden tab is not built: it checks when shown again.
            if (ongletVisible_)
                verifierGeneration();
        });
        ecoutes_ << k->ecouter(importStateProvider,
                               [this](const ImportState &, const ImportState &) { emit importChange(); });
    }
    initialiser();
}

// The later initialisers read services_, not the moved-from parameter, so services_ must stay
// declared ahead of them in the class.
LivePageState::LivePageState(std::unique_ptr<ServicesDuDirect> services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , memoire_(services_ ? services_->memoire() : nullptr)
    , executeur_(services_ ? services_->executeur() : nullptr)
    , antennes_(memoire_)
{
    initialiser();
}

LivePageState::~LivePageState()
{
    annulerMinuteurNumero();
    annulerMinuteurRecherche();
    if (minuteurMinute_)
        minuteriesDuFil().annuler(*minuteurMinute_);
    // Listeners are removed only from a container that still lives, since it may be destroyed
    // before the page.
    if (Conteneur *k = conteneurVivant(conteneur_))
        for (quint64 e : ecoutes_)
            k->oublierEcoute(e);
}

void LivePageState::initialiser()
{
    if (memoire_)
        memoire_->reprendre();
    regard_ = services_ ? services_->regard() : QString();
    if (memoire_) {
        // A list retained for the same view is displayed at once, while demanderListe() below asks
        // for a fresh one.
        if (const auto *retenue = memoire_->chaines(regard_)) {
            donnees_ = retenue->donnees;
            affichees_ = donnees_;
            // Kept with the list so that verifierGeneration() can tell whether the catalogue has
            // moved since it was read.
            generationAffichee_ = retenue->generationDuDepot;
            // Shown at once, and not logged again.
            derniereDite_ = donnees_;
            // Gives the next full list something to be measured against in direLaListe().
            dernierCompte_ = qsizetype(donnees_->chaines.size());
        }
    }
    if (services_)
        mesure_ = services_->mesurer(donnees_ != nullptr);
    demanderListe();
    armerMinute();
    // Called even without data, so that the model holds an empty list rather than none.
    miseAJour();
}

void LivePageState::armerMinute()
{
    const std::weak_ptr<bool> vie = vivant_;
    // A one-shot timer that arms itself again after each tick. The identifier is cleared first, so
    // nothing later tries to cancel a timer that has already fired.
    minuteurMinute_ = minuteriesDuFil().armer(std::chrono::milliseconds(kMinuteMs), [this, vie] {
        if (vie.expired())
            return;
        minuteurMinute_.reset();
        minute();
        armerMinute();
    });
}

void LivePageState::minute()
{
    if (ongletVisible_) {
        ++tic_;
        emit ticChange();
    } else {
        // However many minutes pass while hidden, one flag is enough: ongletReapparu() makes up
        // for them with a single tick.
        ticManque_ = true;
    }
}

// ---- The full list -----------------------------------------------------------------

void LivePageState::demanderListe()
{
    if (!executeur_)
        return;
    // Only the answer carrying the latest ticket is accepted, so two requests in flight cannot end
    // with the older list on screen.
    const int ticket = ++ticketListe_;
    const int generation = services_ ? services_->generation() : 0;
    // Noted before the answer comes, so verifierGeneration() does not ask twice for a generation
    // already on its way.
    generationDemandee_ = generation;
    const Chrono chrono;
    // The continuation runs on this object's thread, and is not run if the object is destroyed
    // first.
    executeur_->demander(DemandeChaines{}, services_ ? services_->contexte() : ContexteDeFond{})
        .then(this, [this, ticket, generation, chrono](std::optional<DonneesChaines> reponse) {
            surListe(ticket, generation, chrono, std::move(reponse));
        });
}

void LivePageState::surListe(int ticket, int generation, Chrono chrono, std::optional<DonneesChaines> reponse)
{
    // A failed or outdated answer changes nothing: the list on screen stays.
    if (!reponse || ticket != ticketListe_)
        return;
    const Chrono arret = chrono;
    if (mesure_)
        mesure_->donneesArrivees();
    // Recorded even when the channels turn out the same; otherwise the next generation check could
    // ask for the list again.
    generationAffichee_ = generation;
    // Must come before the answer is moved from below.
    if (memoire_)
        memoire_->poserAntennes(reponse->antennes);
    const bool meme = donnees_ && memesChaines(*donnees_, *reponse);
    // Equal content keeps the old bundle. The grouping and the model compare pointers, so a reload
    // without changes costs neither a regrouping nor a reset.
    std::shared_ptr<const DonneesChaines> gardee =
        meme ? donnees_ : std::make_shared<const DonneesChaines>(std::move(*reponse));
    // The retained copy takes the new generation even when its channels are unchanged.
    if (memoire_)
        memoire_->derniereListe = MemoireDuDirect::Retenue<DonneesChaines>{gardee, generation, regard_};
    if (meme)
        return;
    direLaListe(gardee, arret, false);
    donnees_ = gardee;
    // During a search the result on display is left alone, and the new full list waits in donnees_
    // until the search ends or is run again.
    if (requete_.trimmed().isEmpty())
        affichees_ = gardee;
    miseAJour();
    // The search follows the new catalogue.
    if (!requete_.trimmed().isEmpty())
        appliquerRecherche(requete_);
}

void LivePageState::verifierGeneration()
{
    if (!donnees_ || !services_)
        return;
    const int courante = services_->generation();
    // Two comparisons: the generation on screen, and the one already requested. A list is asked
    // for only when the current one is neither.
    if (courante != generationAffichee_ && courante != generationDemandee_)
        demanderListe();
}

// ---- Search ----------------------------------------------------------------------------

void LivePageState::onQueryChanged(const QString &texte)
{
    // Each keystroke restarts the wait, so a word typed quickly sends one query, not one per
    // letter.
    annulerMinuteurRecherche();
    rechercheEnAttente_ = texte;
    const std::weak_ptr<bool> vie = vivant_;
    minuteurRecherche_ = minuteriesDuFil().armer(std::chrono::milliseconds(kRechercheMs), [this, vie] {
        if (vie.expired())
            return;
        minuteurRecherche_.reset();
        // Text typed and then deleted back to the applied query sends nothing.
        if (rechercheEnAttente_ != requete_)
            appliquerRecherche(rechercheEnAttente_);
    });
}

void LivePageState::appliquerRecherche(const QString &texte)
{
    requete_ = texte;
    const QString cherche = texte.trimmed();
    // Raised before the empty case returns, so that clearing the text also voids a query still in
    // flight.
    const int ticket = ++ticketRecherche_;
    if (cherche.isEmpty()) {
        affichees_ = donnees_;
        miseAJour();
        return;
    }
    // Announces the new query at once; the rows stay as they were until the answer arrives.
    emit change();
    if (!executeur_)
        return;
    const Chrono chrono;
    // The text goes to the worker as a value: the query binds it.
    executeur_->demander(DemandeChaines{.recherche = cherche}, services_ ? services_->contexte() : ContexteDeFond{})
        .then(this, [this, ticket, chrono](std::optional<DonneesChaines> reponse) {
            surRecherche(ticket, chrono, std::move(reponse));
        });
}

void LivePageState::surRecherche(int ticket, Chrono chrono, std::optional<DonneesChaines> reponse)
{
    if (!reponse || ticket != ticketRecherche_)
        return;
    // Unlike a full list, a search result is not put in the retained list, so a page created later
    // does not start on a filtered one.
    auto donnees = std::make_shared<const DonneesChaines>(std::move(*reponse));
    direLaListe(donnees, chrono, true);
    if (memoire_)
        memoire_->poserAntennes(donnees->antennes);
    affichees_ = donnees;
    miseAJour();
}

void LivePageState::effacerRecherche()
{
    annulerMinuteurRecherche();
    // Without this a late result would replace the full list just restored.
    ++ticketRecherche_;
    requete_.clear();
    rechercheEnAttente_.clear();
    affichees_ = donnees_;
    miseAJour();
}

void LivePageState::fermerRecherche()
{
    effacerRecherche();
    rechercheOuverte_ = false;
    // Sent before the focus signal, so bindings already see the search closed when focus moves to
    // the pill.
    emit change();
    emit focusPilule();
}

void LivePageState::ouvrirRecherche()
{
    rechercheOuverte_ = true;
    emit change();
    emit focusRecherche();
}

void LivePageState::annulerMinuteurRecherche()
{
    // The identifier is emptied as it is read, which makes a second call harmless.
    if (minuteurRecherche_)
        minuteriesDuFil().annuler(*std::exchange(minuteurRecherche_, std::nullopt));
}

// ---- Grouping and the shown list -------------------------------------------------------

void LivePageState::group(const std::shared_ptr<const DonneesChaines> &donnees)
{
    const QString cles = clesDesCategories(donnees->categories);
    // Same bundle and same categories: the groups still hold, and repeated calls cost only the
    // signature.
    if (donnees == groupees_ && cles == clesGroupees_)
        return;
    ++regroupements_;
    // One lookup per channel, none while it has the category of the one before
    // (providers list channels category by category).
    QHash<QString, int> index;
    index.reserve(qsizetype(donnees->categories.size()));
    // Gives each distinct id the next free slot: ids A, B, A yield A at 0 and B at 1, so a
    // repeated category shares the first one's group.
    for (const Category &c : donnees->categories)
        if (!index.contains(c.catId))
            index.insert(c.catId, int(index.size()));
    std::vector<std::vector<const Channel *>> groupes(std::size_t(index.size()));
    parCategorie_.clear();
    autres_.clear();
    plusGrandNumero_.reset();
    const QString *precedente = nullptr;
    int groupe = -1;
    for (const Channel &c : donnees->chaines) {
        // The largest positive number decides how many digits the remote entry expects; zero and
        // negative numbers are ignored.
        if (c.num && *c.num > 0 && (!plusGrandNumero_ || *c.num > *plusGrandNumero_))
            plusGrandNumero_ = *c.num;
        // Channels without a category join those whose category is not in the list, under the
        // "other" key. The remembered lookup is left as it was and stays valid for the next
        // channel.
        if (!c.catId) {
            autres_.push_back(&c);
            continue;
        }
        if (!precedente || *precedente != *c.catId) {
            // Points into the channel itself, which is sound because the bundle is constant during
            // the loop.
            precedente = &*c.catId;
            groupe = index.value(*c.catId, -1);
        }
        if (groupe < 0)
            autres_.push_back(&c);
        else
            groupes[std::size_t(groupe)].push_back(&c);
    }
    for (const Category &c : donnees->categories) {
        std::vector<const Channel *> &g = groupes[std::size_t(index.value(c.catId))];
        // Categories without channels get no entry, so one found in this map has at least one.
        if (!g.empty())
            parCategorie_.insert(c.catId, std::move(g));
    }
    // The groups hold raw pointers into this bundle's channels, so keeping a share of it here
    // keeps them valid.
    groupees_ = donnees;
    clesGroupees_ = cles;
}

ListeDeChaines LivePageState::listeMontree()
{
    if (!affichees_)
        return std::make_shared<const RangeeDeChaines>();
    group(affichees_);
    // Handing back the same pointer while bundle, category and grouping are unchanged lets the
    // model skip its reset.
    if (montree_ && montreeDe_ == affichees_ && montreeCategorie_ == categorie_ && montreeCles_ == clesGroupees_)
        return montree_;
    auto liste = std::make_shared<RangeeDeChaines>();
    // The row list stores bare pointers to channels; this share of the bundle keeps them alive for
    // as long as a holder keeps the list.
    liste->source = affichees_;
    std::vector<const Channel *> &chaines = liste->chaines;
    // All channels are laid out category by category, in the categories' order, with the "other"
    // ones last, which may differ from the bundle's own order.
    if (!categorie_) {
        chaines.reserve(affichees_->chaines.size());
        for (const Category &c : affichees_->categories) {
            const auto it = parCategorie_.constFind(c.catId);
            if (it != parCategorie_.cend())
                chaines.insert(chaines.end(), it->begin(), it->end());
        }
        chaines.insert(chaines.end(), autres_.begin(), autres_.end());
    } else if (*categorie_ == kCleAutres) {
        chaines = autres_;
    } else if (const auto it = parCategorie_.constFind(*categorie_); it != parCategorie_.cend()) {
        // A category without a group leaves the list empty.
        chaines = *it;
    }
    montree_ = std::move(liste);
    montreeDe_ = affichees_;
    montreeCategorie_ = categorie_;
    montreeCles_ = clesGroupees_;
    return montree_;
}

// The common last step after the bundle or the category changes. The order is fixed: group first,
// since the category test reads the groups, then fill the model, then signal, so that readers of
// the count and index find the new rows.
void LivePageState::miseAJour()
{
    if (affichees_) {
        group(affichees_);
        // A category without channels here goes back to all channels, for good.
        if (categorie_) {
            const bool vide = *categorie_ == kCleAutres ? autres_.empty()
                                                         : parCategorie_.value(*categorie_).empty();
            // The choice is forgotten, not suspended: it does not come back when a later list
            // fills that category again.
            if (vide)
                categorie_.reset();
        }
    }
    modele_.poser(listeMontree());
    emit change();
}

QString LivePageState::forme() const
{
    if (!affichees_)
        return QStringLiteral("attente");
    // Only an unfiltered empty list changes the page's form. A search without a match stays
    // "page", where the search field is still wanted.
    const bool sansRecherche = !affichees_->recherche;
    // Tested before the plain empty case, which would otherwise hide it when there are no
    // categories either.
    if (affichees_->chaines.empty() && sansRecherche && affichees_->enfantsVide)
        return QStringLiteral("enfants");
    if (affichees_->chaines.empty() && affichees_->categories.empty() && sansRecherche)
        return QStringLiteral("vide");
    return QStringLiteral("page");
}

QList<CategorieDuDirect> LivePageState::entreesDeCategories() const
{
    QList<CategorieDuDirect> entrees;
    if (!affichees_)
        return entrees;
    const bool fr = francais();
    auto entree = [](const QString &cle, const QString &libelle, qsizetype compte) {
        return CategorieDuDirect{cle, libelle, int(compte)};
    };
    // The empty key stands for all channels, and selectCat() turns it back into no category.
    entrees.append(entree(QString(), textes(fr).liveAll(),
                          qsizetype(affichees_->chaines.size())));
    QStringList noms;
    for (const Category &c : affichees_->categories)
        noms.append(c.name);
    // Labels are made from the full category list, including those skipped below, so index i fits
    // both lists.
    const QStringList libelles = libellesDeCategories(noms);
    for (std::size_t i = 0; i < affichees_->categories.size(); ++i) {
        const Category &c = affichees_->categories[i];
        const auto it = parCategorie_.constFind(c.catId);
        if (it != parCategorie_.cend() && !it->empty())
            entrees.append(entree(c.catId, libelles[qsizetype(i)], qsizetype(it->size())));
    }
    if (!autres_.empty())
        entrees.append(entree(kCleAutres, textes(fr).liveOtherChannels(),
                              qsizetype(autres_.size())));
    return entrees;
}

int LivePageState::nombreDeChaines() const
{
    if (!affichees_)
        return 0;
    // The head counts what the list shows: the chosen category's channels.
    if (categorie_) {
        if (*categorie_ == kCleAutres)
            return int(autres_.size());
        // Read from the groups rather than the model, so a category without a group counts 0.
        const auto it = parCategorie_.constFind(*categorie_);
        return it == parCategorie_.cend() ? 0 : int(it->size());
    }
    return int(affichees_->chaines.size());
}

QString LivePageState::sansResultat() const
{
    // Uses the query the displayed result came from, not requete_, which may already hold newer
    // text.
    if (affichees_ && affichees_->recherche) {
        const QString &t = *affichees_->recherche;
        return textes(francais()).liveNoChannelsMatch(t);
    }
    return textes(francais()).liveTryADifferentCategory();
}

bool LivePageState::importEnCours() const
{
    return services_ && services_->etapeDImport().has_value();
}

// ---- Selection and play -------------------------------------------------------------------

std::optional<Channel> LivePageState::choisieDans(const RangeeDeChaines &liste) const
{
    if (liste.empty())
        return std::nullopt;
    // A chosen channel that is no longer listed gives way to the first one.
    if (choisie_)
        for (const Channel *c : liste.chaines)
            if (c->sourceId == choisie_->first && c->streamId == choisie_->second)
                return *c;
    return liste.front();
}

int LivePageState::indexChoisi() const
{
    const ListeDeChaines &liste = modele_.liste();
    // -1 means an empty list. A chosen channel missing from the list gives 0, the same fallback as
    // choisieDans(), so the highlighted row and the preview agree.
    if (!liste || liste->empty())
        return -1;
    if (choisie_)
        for (std::size_t i = 0; i < liste->size(); ++i)
            if ((*liste)[i].sourceId == choisie_->first && (*liste)[i].streamId == choisie_->second)
                return int(i);
    return 0;
}

std::optional<Channel> LivePageState::chaineMontree(int index) const
{
    const ListeDeChaines &liste = modele_.liste();
    // Rejects an index left over from a longer list. The channel is returned as a copy,
    // independent of the model's next refill.
    if (!liste || index < 0 || index >= int(liste->size()))
        return std::nullopt;
    return (*liste)[std::size_t(index)];
}

void LivePageState::choisir(int index)
{
    if (const auto c = chaineMontree(index))
        choisir(*c);
}

void LivePageState::choisir(const Channel &chaine)
{
    if (choisie_ && choisie_->first == chaine.sourceId && choisie_->second == chaine.streamId)
        return;
    // Stores the channel's identity and not its row, so the choice survives a reload that reorders
    // the list.
    choisie_ = std::pair(chaine.sourceId, chaine.streamId);
    emit change();
}

void LivePageState::selectCat(const QString &cle)
{
    selectCat(cle.isEmpty() ? std::nullopt : std::optional(cle));
}

void LivePageState::selectCat(const std::optional<QString> &cle)
{
    if (cle == categorie_)
        return;
    categorie_ = cle;
    // The choice belonged to the former category; without one, the first row of the new list
    // counts as chosen.
    choisie_.reset();
    miseAJour();
    // Sent after the model is refilled, so the scroll to the top applies to the new rows.
    emit remonter();
}

void LivePageState::play(int index)
{
    if (const auto c = chaineMontree(index))
        play(*c);
}

void LivePageState::play(const Channel &chaine, FaconDeDepart facon)
{
    // Taken before anything else, so that the start instant handed on also covers the lookups
    // below.
    const qint64 instant = monotoneMs();
    // The full list is preferred over a search result, which serves only when no full list has
    // arrived.
    const std::shared_ptr<const DonneesChaines> &donnees = donnees_ ? donnees_ : affichees_;
    const std::optional<Source> source = donnees ? donnees->sourceDe(chaine.sourceId) : std::nullopt;
    // The channel can outlast its source in a list on screen; the user is then told, and nothing
    // is played.
    if (!source) {
        if (services_)
            services_->message(page_, textes(francais()).guideThisProviderIsNoLonger());
        return;
    }
    if (services_)
        services_->retenirCategorie(chaine);
    const QString enVigueur = services_ ? services_->extensionDuDirect() : QString();
    // The extension in force comes first and the one read with the list replaces it when empty.
    // The bundle cannot be null here, since the source was found in it.
    lancerLaChaine(this, chaine, *source, enVigueur.isEmpty() ? donnees->extension : enVigueur,
                   DepartDuDirect{facon, instant}, [this](const PlayLoad &charge) {
                       if (services_)
                           services_->lire(charge);
                   });
}

// ---- Numeric entry ---------------------------------------------------------------------------

int LivePageState::numeroChiffres() const
{
    // A largest number of 1250 gives 4. Zero, when no channel has a positive number, turns numeric
    // entry off.
    return plusGrandNumero_ ? int(QString::number(*plusGrandNumero_).size()) : 0;
}

// Returns whether the key was used. Keys go unclaimed while the search field has focus, so digits
// can be typed there.
bool LivePageState::toucheNumero(int touche, int modificateurs, const QString &texte, bool rechercheAuFocus)
{
    const int chiffres = numeroChiffres();
    if (chiffres == 0 || rechercheAuFocus)
        return false;
    // With no entry under way, Backspace falls through to the digit test like other keys.
    if (touche == Qt::Key_Backspace && !numero_.isEmpty()) {
        annulerMinuteurNumero();
        numero_.chop(1);
        emit change();
        // Nothing is left to validate, so no timer is armed, yet the key still counts as used.
        if (numero_.isEmpty())
            return true;
    } else {
        const std::optional<int> c = chiffre(touche, Qt::KeyboardModifiers(modificateurs), texte);
        if (!c)
            return false;
        annulerMinuteurNumero();
        const QString suite = numero_ + QString::number(*c);
        // An entry grown too long starts again from the last digit. This can happen when the list
        // shrinks midway: "12" pending, the limit now 2, then 3 gives "3".
        numero_ = suite.size() > chiffres ? QString::number(*c) : suite;
        emit change();
        // A complete entry plays at once, since no further digit could belong to it.
        if (numero_.size() >= chiffres) {
            validerNumero();
            return true;
        }
    }
    const std::weak_ptr<bool> vie = vivant_;
    // A shorter entry waits for another key; each one cancels this timer and starts the wait
    // again.
    minuteurNumero_ = minuteriesDuFil().armer(std::chrono::milliseconds(kNumeroMs), [this, vie] {
        if (vie.expired())
            return;
        minuteurNumero_.reset();
        validerNumero();
    });
    return true;
}

void LivePageState::validerNumero()
{
    // This is also reached directly from a complete entry, so a pending wait is cancelled here
    // too.
    annulerMinuteurNumero();
    bool lu = false;
    // Up to 19 digits fit; a longer entry names no channel.
    const qint64 n = numero_.isEmpty() ? 0 : numero_.toLongLong(&lu);
    // Cleared before the search, so the digits leave the screen whether or not a channel matches.
    numero_.clear();
    emit change();
    if (!lu || !ongletVisible_ || !affichees_)
        return;
    // Searches the displayed bundle across its categories, not just the chosen one; during a
    // search that means the matches only. If two channels share a number, the first is played.
    for (const Channel &c : affichees_->chaines) {
        if (c.num && *c.num == n) {
            play(c, FaconDeDepart::numero);
            return;
        }
    }
    if (services_)
        services_->message(page_, textes(francais()).liveNoChannelNo() + QString::number(n));
}

void LivePageState::annulerMinuteurNumero()
{
    if (minuteurNumero_)
        minuteriesDuFil().annuler(*std::exchange(minuteurNumero_, std::nullopt));
}

// ---- Tab hooks --------------------------------------------------------------------------------

void LivePageState::ongletCache()
{
    // Drops the unfinished entry, so its timer cannot start a channel behind another tab.
    annulerMinuteurNumero();
    if (!numero_.isEmpty()) {
        numero_.clear();
        emit change();
    }
}

void LivePageState::ongletReapparu()
{
    if (services_)
        mesure_ = services_->mesurer(donnees_ != nullptr);
    if (ticManque_) {
        ticManque_ = false;
        ++tic_;
        emit ticChange();
    }
    const QString regard = services_ ? services_->regard() : QString();
    // Same view as before: the list is kept, and only a change of catalogue generation causes a
    // new request.
    if (regard == regard_) {
        verifierGeneration();
        return;
    }
    regard_ = regard;
    // The view changed, so the old channels must not stay on screen. Both bundles go, the page
    // shows its waiting form, and the new request's ticket voids an answer still due for the
    // former view.
    donnees_.reset();
    affichees_.reset();
    miseAJour();
    demanderListe();
}

void LivePageState::construit()
{
    instrumentImages().construit(QStringLiteral("Chaines"));
}

// ---- Log lines --------------------------------------------------------------------------------

void LivePageState::direLaListe(const std::shared_ptr<const DonneesChaines> &dite, const Chrono &chrono,
                                bool recherche)
{
    // Held, not only compared: a freed bundle's address may come back.
    if (derniereDite_ == dite)
        return;
    derniereDite_ = dite;
    const DonneesChaines &donnees = *dite;
    const qint64 allerRetour = chrono.ecouleMs();
    const std::optional<QString> etape = services_ ? services_->etapeDImport() : std::nullopt;
    QString ligne = QStringLiteral("chaines: affichees ") + QString::number(donnees.chaines.size())
                    + QStringLiteral(" chaines, ") + QString::number(donnees.categories.size())
                    + QStringLiteral(" categories (") + (recherche ? QStringLiteral("recherche, ") : QString())
                    + QStringLiteral("lecture ") + QString::number(double(donnees.micros) / 1000.0, 'f', 1)
                    + QStringLiteral(" ms");
    // The round trip is mentioned only when it exceeds 16 ms.
    if (allerRetour > 16)
        ligne += QStringLiteral(", aller-retour ") + QString::number(allerRetour) + QStringLiteral(" ms");
    ligne += QStringLiteral(", import: ")
             + (etape ? QStringLiteral("etape \"") + enAscii(*etape) + u'"' : QStringLiteral("aucun")) + u')';
    torvJournal(ligne, false);
    // Search results leave before the count is stored, otherwise a narrow search would pass for a
    // shrunken catalogue.
    if (recherche)
        return;
    const qsizetype compte = qsizetype(donnees.chaines.size());
    const std::optional<qsizetype> avant = std::exchange(dernierCompte_, compte);
    // Logged when the list loses more than half its channels: from 1000, a reload with 499 is
    // reported and one with 500 is not.
    if (avant && 2 * compte < *avant)
        torvJournal(QStringLiteral("chaines: liste relue ") + QString::number(*avant) + QStringLiteral(" -> ")
                        + QString::number(compte) + QStringLiteral(" chaines"),
                    true);
}

// ---- What rows and the preview read ---------------------------------------------------------

DitDeLaLigne LivePageState::dit(int index) const
{
    const ListeDeChaines &liste = modele_.liste();
    if (!liste || index < 0 || index >= int(liste->size()))
        return {};
    const Channel &c = (*liste)[std::size_t(index)];
    const std::optional<MaintenantEtEnsuite> paire = antennes_.enMemoire(c, liste.get(), index);
    const DitDeLAntenne d = DitDeLAntenne::de(paire, maintenantLocal(), francais());
    // A pair can be in memory with both halves empty, which does not count as having a programme.
    const bool programme = paire && (paire->first || paire->second);
    // The key lets a row tell whether its pair changed.
    QString cle = QStringLiteral("rien");
    // Separates "rien", no pair in memory, from "p|-|-", a pair without programmes. Titles and
    // times are both included, so a programme that is only rescheduled changes the key as well.
    if (paire) {
        cle = QStringLiteral("p");
        for (const auto *e : {&paire->first, &paire->second})
            if (*e)
                cle += u'|' + (*e)->title + u'|' + QString::number((*e)->start.toSecsSinceEpoch()) + u'|'
                       + QString::number((*e)->stop.toSecsSinceEpoch());
            else
                cle += QStringLiteral("|-");
    }
    DitDeLaLigne dit;
    dit.libelle = d.libelle;
    dit.couleur = QColor::fromRgba(d.couleur);
    dit.temps = d.temps.value_or(QString());
    // -1 marks the absence of progress, since 0 is a real value for a programme just starting.
    dit.progression = d.progression.value_or(-1.0);
    dit.programme = programme;
    dit.cle = cle;
    return dit;
}

ApercuDeChaine LivePageState::apercu() const
{
    const ListeDeChaines &liste = modele_.liste();
    if (!liste)
        return {};
    // Follows the chosen channel or, failing that, the first row, so the preview is empty only
    // when no channel is listed.
    const std::optional<Channel> choisie = choisieDans(*liste);
    if (!choisie)
        return {};
    const Channel &c = *choisie;
    const bool fr = francais();
    const QDateTime maintenant = maintenantLocal();
    const MaintenantEtEnsuite paire = antennes_.enMemoire(c).value_or(MaintenantEtEnsuite{});
    QList<ProgrammeAVenir> avenir;
    // Upcoming programmes need a guide id; without one the list stays empty and the rest of the
    // preview is still filled.
    if (c.epgId && !c.epgId->isEmpty() && memoire_) {
        const auto [debut, fin] = fenetreDuGuide(maintenant);
        const MemoireDuDirect::Programmes lignes = memoire_->programmes(
            *c.epgId, c.sourceId, debut, fin, services_ ? services_->versionDuCatalogue() : 0);
        if (lignes)
            for (const EpgEntry &e : *lignes) {
                if (avenir.size() >= kProgrammesAVenir)
                    break;
                // Keeps only programmes starting strictly after now, in the order the memory gives
                // them, until the limit is reached; the current one is already in the title.
                if (e.start > maintenant)
                    avenir.append({hhmm(e.start.toLocalTime()), e.title});
            }
    }
    const QString nom = modele_.nomAffiche(c);
    // The title falls back from the current programme to the next one, then to the channel's name.
    const QString titre = paire.first ? paire.first->title : paire.second ? paire.second->title : nom;
    // The number is shown only if some displayed channel has a positive one, so a list numbered
    // entirely with zeros shows names alone.
    const bool numerote = plusGrandNumero_.has_value() && c.num.has_value();
    ApercuDeChaine apercu;
    apercu.cle = QString::number(c.sourceId) + u'|' + c.streamId;
    apercu.nom = numerote ? QString(QString::number(*c.num) + QStringLiteral(" · ") + nom) : nom;
    apercu.initiale = nom;
    apercu.logo = c.logo.value_or(QString());
    apercu.replay = c.archive > 0;
    apercu.titre = titre;
    apercu.temps = ligneDeTempsDeLApercu(paire, maintenant, fr).value_or(QString());
    apercu.avenir = avenir;
    return apercu;
}

} // namespace quelso
