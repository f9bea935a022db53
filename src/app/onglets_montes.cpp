/*
 * Keeps the pages of several tabs alive, shows one tab at a time and winds the others down in
 * steps. A location change in the router makes the container hide the old branch, show the new one
 * with an entrance and, over the next frames, stop the old one's tickers and freeze it. Delayed
 * steps carry the branch's turn number and do nothing once it has moved on. Pages follow the
 * visibility of their enclosing branch, and changes delivered to a frozen branch wait for its
 * thaw. Under memory pressure the hidden tabs lose their page trees.
 */
#include "app/onglets_montes.h"

#include "app/heritage.h"
#include "app/historique.h"
#include "app/observateur_navigation.h"
#include "app/router.h"
#include "core/journal.h"
#include "platform/focus_parcours_gui.h"
#include "platform/horloge_images.h"
#include "platform/mesures_systeme.h"
#include "platform/pression_memoire_gui.h"

#include <QEasingCurve>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantAnimation>

#include <cmath>

namespace quelso {

namespace {

// Live containers, oldest first.
QList<QPointer<EtatDesOnglets>> &montes()
{
    static QList<QPointer<EtatDesOnglets>> liste;
    return liste;
}

} // namespace

// ---- VisibiliteDOnglet

VisibiliteDOnglet::VisibiliteDOnglet(QObject *parent)
    : QObject(parent)
{
}

void VisibiliteDOnglet::poser(bool valeur)
{
    // Setting the same value is silent, so changer() can set true twice for a newly built tab and
    // its pages hear it once.
    if (m_valeur == valeur)
        return;
    m_valeur = valeur;
    emit change();
}

// ---- BrancheOnglet

BrancheOnglet::BrancheOnglet(QQuickItem *parent)
    : QQuickItem(parent)
    , m_visibilite(new VisibiliteDOnglet(this))
{
    setFlag(ItemIsFocusScope);
    // Hidden until shown.
    setVisible(false);
    setEnabled(false);
    // The node itself never takes the focus and traversal passes through it.
    ParcoursAttache *p = Parcours::attacheCree(this);
    p->setSaute(true);
    p->setDescendantsParcourables(false);
    p->setDescendantsPrenables(false);
    // Every flag change is passed on as valeursChangees, the signal that EtatDOngletMonte names
    // when it sets up its ancestor tracker.
    connect(this, &BrancheOnglet::etatChange, this, &BrancheOnglet::valeursChangees);
}

BrancheOnglet::~BrancheOnglet()
{
    // The container's destructor clears m_etat, so the branch and the container can be destroyed
    // in either order.
    if (m_etat)
        m_etat->oublier(this);
}

void BrancheOnglet::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    emit indexChange();
}

void BrancheOnglet::setNavigateur(QQuickItem *navigateur)
{
    if (m_navigateur == navigateur)
        return;
    m_navigateur = navigateur;
    emit navigateurChange();
}

void BrancheOnglet::componentComplete()
{
    QQuickItem::componentComplete();
    // Registration waits for completion because enregistrer() compares the index with the active
    // tab, and the search needs the parent chain in place.
    m_etat = ancetreDeType<EtatDesOnglets>(this);
    if (m_etat)
        m_etat->enregistrer(this);
}

// Takes the flag by reference and signals only a real change, so the container can set flags
// without looking at them first.
void BrancheOnglet::changer(bool &champ, bool valeur)
{
    if (champ == valeur)
        return;
    champ = valeur;
    emit etatChange();
}

void BrancheOnglet::poserMontree(bool montree)
{
    if (m_montree == montree)
        return;
    m_montree = montree;
    // Hidden: no painting, no input, no focus or traversal inside.
    setVisible(montree);
    setEnabled(montree);
    ParcoursAttache *p = Parcours::attacheCree(this);
    p->setDescendantsParcourables(montree);
    p->setDescendantsPrenables(montree);
    // Both the container and the branch are focus scopes, so this chooses the branch within the
    // container and does not pull the focus from outside it.
    setFocus(montree);
    emit etatChange();
}

void BrancheOnglet::entrer(std::function<void()> fin)
{
    if (!m_controleur) {
        m_controleur = new QVariantAnimation(this);
        m_controleur->setDuration(EtatDesOnglets::entreeMs);
        m_controleur->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_controleur, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_decalage = v.toDouble();
            emit decalageChange();
        });
    }
    // The same animation serves each entrance, so one still running is cut short and starts over
    // from the full offset.
    m_controleur->stop();
    // Each call brings its own end callback. Without this, those of earlier entrances would run
    // again at the end of this one.
    disconnect(m_controleur, &QVariantAnimation::finished, nullptr, nullptr);
    m_controleur->setStartValue(EtatDesOnglets::decalageDEntree);
    m_controleur->setEndValue(0.0);
    connect(m_controleur, &QVariantAnimation::finished, this, [this, fin = std::move(fin)] {
        emit entreeFinie();
        fin();
    });
    // The offset is set by hand rather than left to the animation's first tick, so the branch is
    // already at its starting place when it is next painted.
    m_decalage = EtatDesOnglets::decalageDEntree;
    emit decalageChange();
    m_controleur->start();
}

// ---- BrancheGelee

BrancheGelee::BrancheGelee(QQuickItem *parent)
    : QQuickItem(parent)
{
}

BrancheGelee *BrancheGelee::de(const QQuickItem *item)
{
    return ancetreDeType<BrancheGelee>(item);
}

void BrancheGelee::setGelee(bool gelee)
{
    if (m_gelee == gelee)
        return;
    m_gelee = gelee;
    emit geleeChange();
    // Freezing needs no copy of the size: m_derniere already holds the one last applied to the
    // children while the branch was live.
    if (gelee)
        return;
    // Thawed: the page follows the size it missed, then the kept changes run once.
    poserLesEnfants();
    // Both stores are emptied before the run, so a change that freezes the branch again and
    // delivers another one fills a fresh queue, not the one being walked.
    const QStringList ordre = std::exchange(m_ordre, {});
    auto attente = std::exchange(m_attente, {});
    for (const QString &source : ordre)
        if (auto it = attente.find(source); it != attente.end() && *it)
            (*it)();
}

void BrancheGelee::livrer(const QString &source, std::function<void()> changement)
{
    if (!m_gelee) {
        if (changement)
            changement();
        return;
    }
    // A source delivered again keeps its first place but only its latest change: A1, B1, A2 while
    // frozen runs as A2, then B1.
    if (!m_attente.contains(source))
        m_ordre << source;
    m_attente.insert(source, std::move(changement));
}

void BrancheGelee::poserLesEnfants()
{
    // The size is recorded only while live. A branch frozen at 400 by 800 and then resized to 800
    // by 400 keeps its children at 400 by 800 until the thaw.
    if (!m_gelee)
        m_derniere = size();
    const QSizeF taille = m_gelee && m_derniere ? *m_derniere : size();
    const auto enfants = childItems();
    for (QQuickItem *enfant : enfants)
        enfant->setSize(taille);
}

void BrancheGelee::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickItem::geometryChange(nouvelle, ancienne);
    if (nouvelle.size() != ancienne.size())
        poserLesEnfants();
}

void BrancheGelee::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    // A child that arrives later gets the size its siblings have, since no geometry change may
    // follow to give it one.
    if (changement == ItemChildAddedChange && donnee.item)
        donnee.item->setSize(m_gelee && m_derniere ? *m_derniere : size());
}

// ---- EtatDOngletMonte

EtatDOngletMonte::EtatDOngletMonte(QQuickItem *page, QObject *parent)
    : QObject(parent)
    , m_page(page)
{
    m_suivi = new SuiviDAncetre(
        page, [](const QQuickItem *p) { return qobject_cast<const BrancheOnglet *>(p) != nullptr; },
        SIGNAL(valeursChangees()), this);
    connect(m_suivi, &SuiviDAncetre::change, this, &EtatDOngletMonte::suivre);
    connect(m_suivi, &SuiviDAncetre::change, this, &EtatDOngletMonte::tickersChange);
    // The tracker has told nothing yet, so the first state is read by hand.
    suivre();
}

bool EtatDOngletMonte::ongletVisible() const
{
    // A page outside any branch counts as visible, and tickers() likewise answers true for it.
    return !m_ecoutee || m_ecoutee->valeur();
}

bool EtatDOngletMonte::tickers() const
{
    const auto *b = qobject_cast<const BrancheOnglet *>(m_suivi->trouve());
    return !b || b->tickers();
}

void EtatDOngletMonte::suivre()
{
    auto *b = qobject_cast<BrancheOnglet *>(m_suivi->trouve());
    VisibiliteDOnglet *v = b ? b->visibilite() : nullptr;
    if (v == m_ecoutee)
        return;
    disconnect(m_lien);
    m_ecoutee = v;
    if (v)
        m_lien = connect(v, &VisibiliteDOnglet::change, this, &EtatDOngletMonte::surVisibilite);
    // The new branch's state is taken as the known one, so a page that changes branch emits
    // visibiliteChange but neither ongletReapparu nor ongletCache.
    m_derniere = ongletVisible();
    emit visibiliteChange();
}

void EtatDOngletMonte::surVisibilite()
{
    const bool visible = ongletVisible();
    emit visibiliteChange();
    if (visible == m_derniere || !m_page)
        return;
    m_derniere = visible;
    if (visible)
        emit ongletReapparu();
    else
        emit ongletCache();
}

void EtatDOngletMonte::livrer(const QString &source, std::function<void()> changement)
{
    // Without a BrancheGelee above the page there is nothing to wait for, and the change runs at
    // once.
    if (BrancheGelee *gel = BrancheGelee::de(m_page))
        gel->livrer(source, std::move(changement));
    else if (changement)
        changement();
}

void EtatDOngletMonte::livrer(const QString &source, const QJSValue &fonction)
{
    if (!fonction.isCallable())
        return;
    // The captured QJSValue keeps the script function alive while the change waits in a frozen
    // branch.
    livrer(source, [fonction]() mutable { fonction.call(); });
}

EtatDOngletMonte *OngletMonte::qmlAttachedProperties(QObject *objet)
{
    // The attached object is a child of the object it serves and is destroyed with it.
    return new EtatDOngletMonte(qobject_cast<QQuickItem *>(objet), objet);
}

VisibiliteDOnglet *visibiliteDOnglet(const QQuickItem *contexte)
{
    const BrancheOnglet *b = ancetreDeType<BrancheOnglet>(contexte);
    return b ? b->visibilite() : nullptr;
}

// ---- EtatDesOnglets

EtatDesOnglets::EtatDesOnglets(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    montes().append(this);
    connect(TorvRouteur::instance(), &TorvRouteur::emplacementChange, this, &EtatDesOnglets::surEmplacement);
    connect(PressionMemoire::instance(), &PressionMemoire::pression, this,
            [this] { liberer(QStringLiteral("signal du systeme")); });
}

EtatDesOnglets::~EtatDesOnglets()
{
    // The QObject part still exists in this destructor, so the guarded pointer still compares
    // equal to this. Entries already null are swept too.
    montes().removeAll(this);
    montes().removeAll(nullptr);
    for (const auto &b : std::as_const(m_branches))
        if (b)
            b->m_etat = nullptr;
}

void EtatDesOnglets::setGardes(const QList<int> &gardes)
{
    if (m_gardes == gardes)
        return;
    m_gardes = gardes;
    emit gardesChange();
}

BrancheOnglet *EtatDesOnglets::branche(int index) const
{
    for (const auto &b : m_branches)
        if (b && b->index() == index)
            return b;
    return nullptr;
}

void EtatDesOnglets::enregistrer(BrancheOnglet *branche)
{
    m_branches.append(branche);
    // While the router has no current branch m_actif stays negative, and each registration asks
    // again. The tab found this way is shown without an entrance.
    if (m_actif < 0)
        m_actif = TorvRouteur::instance()->brancheCourante();
    if (branche->index() == m_actif)
        montrerLaPremiere(branche);
}

void EtatDesOnglets::oublier(BrancheOnglet *branche)
{
    m_branches.removeAll(branche);
}

void EtatDesOnglets::montrerLaPremiere(BrancheOnglet *b)
{
    b->changer(b->m_montee, true);
    b->changer(b->m_tickers, true);
    b->changer(b->m_gelee, false);
    b->poserMontree(true);
    // Visibility comes last, so pages that hear it find the branch mounted, thawed and shown.
    b->visibilite()->poser(true);
}

void EtatDesOnglets::componentComplete()
{
    QQuickItem::componentComplete();
    suivreLaFenetre();
    if (m_actif < 0)
        m_actif = TorvRouteur::instance()->brancheCourante();
    emit actifChange();
}

void EtatDesOnglets::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange)
        suivreLaFenetre();
}

void EtatDesOnglets::suivreLaFenetre()
{
    if (m_fenetre == window())
        return;
    disconnect(m_lienFocus);
    m_fenetre = window();
    if (m_fenetre)
        m_lienFocus = connect(m_fenetre.data(), &QQuickWindow::activeFocusItemChanged, this, &EtatDesOnglets::surFocus);
}

void EtatDesOnglets::surEmplacement()
{
    const int courante = TorvRouteur::instance()->brancheCourante();
    // With no current branch in the router, the tab on show stays as it is.
    if (courante < 0 || courante == m_actif)
        return;
    if (m_actif < 0) {
        m_actif = courante;
        if (BrancheOnglet *b = branche(courante))
            montrerLaPremiere(b);
        emit actifChange();
        return;
    }
    changer(m_actif, courante);
}

void EtatDesOnglets::changer(int ancienIndex, int nouveauIndex)
{
    BrancheOnglet *ancien = branche(ancienIndex);
    BrancheOnglet *nouveau = branche(nouveauIndex);
    // 1. The old tab is hidden at once; its pages hear it.
    if (ancien) {
        ancien->poserMontree(false);
        ancien->visibilite()->poser(false);
        // 2. A branch that is not kept loses its page tree.
        if (!m_gardes.contains(ancienIndex)) {
            ancien->changer(ancien->m_montee, false);
            // The remembered focus item belongs to the page tree being given up.
            ancien->m_prise = nullptr;
        }
    }
    // 3-4. The new one is shown; a tab that was alive keeps its tickers still
    // during its entrance, a new one animates at once.
    const bool vivante = nouveau && nouveau->montee();
    m_actif = nouveauIndex;
    emit actifChange();
    if (nouveau) {
        // A page built now is built shown: it hears no return of its tab.
        if (!vivante)
            nouveau->visibilite()->poser(true);
        // From here montee() is true in both cases, which is why vivante was read earlier: it
        // alone still tells a kept page tree from one built now.
        nouveau->changer(nouveau->m_montee, true);
        nouveau->changer(nouveau->m_gelee, false);
        if (!vivante)
            nouveau->changer(nouveau->m_tickers, true);
        // Raising the turn cancels the leaving steps still pending for this branch. Left at turn 4
        // and shown again before the next frame, it is at 5, and the steps that hold 4 do nothing.
        // It must come before the turn is captured for the entrance.
        ++nouveau->m_tour;
        nouveau->poserMontree(true);
    }
    // 5. The old one is left in three frames, or stopped at once when gone.
    if (ancien) {
        if (ancien->montee()) {
            quitterEnTroisImages(ancien);
        } else {
            ancien->changer(ancien->m_tickers, false);
            ancien->changer(ancien->m_gelee, true);
        }
    }
    if (nouveau) {
        // 6. The entrance; the tickers come back at its end unless anything happened.
        const int tour = nouveau->m_tour;
        QPointer<EtatDesOnglets> moi(this);
        QPointer<BrancheOnglet> cible(nouveau);
        // The entrance may outlast the branch, the container or the tab's time on show. A tab left
        // and shown again meanwhile has a higher turn, so an old callback cannot start its tickers
        // early.
        nouveau->entrer([moi, cible, tour] {
            if (!moi || !cible || moi->m_actif != cible->index() || cible->m_tour != tour || cible->tickers())
                return;
            cible->changer(cible->m_tickers, true);
        });
        // 7. A kept page has its own scroll position: nothing to restore.
        if (vivante) {
            TorvMemoireDefilement::annulerRepos();
            if (InstrumentDeNavigation *instrument = instrumentDeNavigation())
                instrument->naviguer(QStringLiteral("onglet"), TorvRouteur::instance()->chemin(), std::nullopt);
        }
        // 8. Its pages hear that they are shown.
        nouveau->visibilite()->poser(true);
    }
    // 9.
    verifierLaMemoire();
}

void EtatDesOnglets::quitterEnTroisImages(BrancheOnglet *branche)
{
    // A new turn for each departure also outdates the end callback of an entrance still running.
    const int tour = ++branche->m_tour;
    QPointer<EtatDesOnglets> moi(this);
    QPointer<BrancheOnglet> b(branche);
    auto valide = [moi, b, tour] { return moi && b && b->m_tour == tour && moi->m_actif != b->index(); };
    HorlogeDImages &horloge = horlogeDImages();
    // The wind-down is spread out: after this frame the pushed pages go and the tickers stop, and
    // after the next one the branch freezes. Each step checks validity anew, because the tab may
    // be shown again in between.
    horloge.apresCetteImage([moi, b, valide] {
        if (!valide())
            return;
        moi->retirerLesPagesPoussees(b);
        b->changer(b->m_tickers, false);
        horlogeDImages().apresLImageSuivante([b, valide] {
            if (valide())
                b->changer(b->m_gelee, true);
        });
    });
    // The switch repaints anyway; make sure a frame comes.
    horloge.demanderImage();
}

void EtatDesOnglets::retirerLesPagesPoussees(BrancheOnglet *branche)
{
    // The router is asked only for a real branch index, and only when the branch has a navigator
    // holding its pages.
    if (branche->index() < 0 || branche->index() >= nombreDeBranches || !branche->navigateur())
        return;
    const int retirees = TorvRouteur::instance()->retirerPagesPoussees(branche->index(), pagesRetireesMax);
    if (retirees > 0)
        torvJournal(QStringLiteral("onglets: %1 page(s) poussee(s) retiree(s) de l onglet quitte (%2)")
                        .arg(retirees)
                        .arg(branche->index()));
}

std::optional<qint64> EtatDesOnglets::plafondMemoire()
{
    const auto physique = mesuresSysteme().memoirePhysiqueOctets();
    if (!physique)
        return std::nullopt;
    // A fifth of the physical memory: 8589934592 bytes (8 GiB) give 1717986918, logged as 1638
    // after the shift by 20 bits.
    return qint64(std::llround(double(*physique) * 0.2));
}

void EtatDesOnglets::verifierLaMemoire()
{
    const auto plafond = plafondMemoire();
    if (!plafond)
        return;
    const auto residente = memoireResidenteOctets();
    // An unknown measure frees nothing, and neither does a use exactly equal to the ceiling.
    if (!residente || *residente <= *plafond)
        return;
    liberer(QStringLiteral("memoire %1 Mo > plafond %2 Mo").arg(*residente >> 20).arg(*plafond >> 20));
}

void EtatDesOnglets::liberer(const QString &raison)
{
    QList<BrancheOnglet *> liberees;
    // The active tab is never taken. The list is complete before any flag changes, so the signals
    // sent below cannot disturb the search.
    for (int i = 0; i < nombreDeBranches; ++i)
        if (BrancheOnglet *b = branche(i); b && b->montee() && i != m_actif)
            liberees << b;
    if (liberees.isEmpty())
        return;
    for (BrancheOnglet *b : std::as_const(liberees)) {
        b->changer(b->m_tickers, false);
        b->changer(b->m_gelee, true);
        // Outdates the delayed leaving steps, which would otherwise still act on a branch already
        // released.
        ++b->m_tour;
        b->m_prise = nullptr;
        b->changer(b->m_montee, false); // the layout drops the page tree
    }
    torvJournal(QStringLiteral("onglets: %1 onglet(s) cache(s) libere(s) (%2)").arg(liberees.size()).arg(raison));
}

void EtatDesOnglets::surFocus()
{
    QQuickItem *focus = m_fenetre ? m_fenetre->activeFocusItem() : nullptr;
    // A focus scope that is not itself a traversal node is passed over, so the branch keeps the
    // item it remembered before.
    if (!focus || (Parcours::estPortee(focus) && !Parcours::estNoeud(focus)))
        return;
    for (QQuickItem *p = focus->parentItem(); p; p = p->parentItem())
        if (auto *b = qobject_cast<BrancheOnglet *>(p)) {
            // The nearest enclosing branch decides, and the search ends there even when that
            // branch is registered with another container.
            if (m_branches.contains(b))
                b->m_prise = focus;
            return;
        }
}

QQuickItem *EtatDesOnglets::priseARendre()
{
    const auto &liste = montes();
    // Containers are appended when created, so this looks at the newest first. The first one that
    // has a window settles the answer, even when that answer is null.
    for (auto it = liste.crbegin(); it != liste.crend(); ++it) {
        EtatDesOnglets *etat = *it;
        if (!etat || !etat->window())
            continue;
        BrancheOnglet *b = etat->branche(etat->m_actif);
        QQuickItem *prise = b ? b->prise() : nullptr;
        // The remembered item may since have left the window or the branch, or become unable to
        // take the focus.
        if (!prise || !prise->window() || !b->isAncestorOf(prise) || !Parcours::peutPrendre(prise))
            return nullptr;
        // An item with no area or wholly off screen is refused: in a window 800 high, one whose
        // top is at 900 does not meet the screen rectangle.
        const QRectF r = Parcours::rect(prise);
        const QRectF ecran(QPointF(0, 0), QSizeF(prise->window()->size()));
        if (r.width() <= 0 || r.height() <= 0 || !r.intersects(ecran))
            return nullptr;
        return prise;
    }
    return nullptr;
}

} // namespace quelso
