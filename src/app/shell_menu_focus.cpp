// How the arrow keys move the focus between the page and the menu. The menu
// and the page keep their focusable elements in different focus scopes; inside
// either, the focus layer's own directional move works. On a desk monitor Up
// at the top of the page enters the bar (Down at the bottom enters the low pill
// of a split bar) and the opposite key leaves it for the element that had the
// focus before. On a television Left at the page's edge enters the rail, Right
// leaves it, and after a choice in the rail the focus follows into the new page
// as soon as it shows something to focus.
#include "app/couches.h"
#include "app/historique.h"
#include "app/onglets_montes.h"
#include "app/shell_menu.h"
#include "platform/demande_de_focus_gui.h"
#include "platform/focus_crochets_gui.h"
#include "platform/horloge_images.h"

#include <QKeyEvent>
#include <QQuickWindow>

#include <limits>

namespace quelso {

namespace {

// A focus scope that is not itself a node: while it is the active focus item, no element inside it
// is. Null gives false, so activeFocusItem can be passed directly.
bool estPorteeNue(const QQuickItem *n)
{
    return n && Parcours::estPortee(n) && !Parcours::estNoeud(n);
}

// A zero width or height counts as empty too; the searches below leave such items out because they
// give no usable position.
bool rectVide(const QRectF &r)
{
    return r.left() >= r.right() || r.top() >= r.bottom();
}

// Positive when `vers` lies in the direction from `depuis` (centres; the other axis ignored).
double ecart(Direction d, const QRectF &depuis, const QRectF &vers)
{
    const QPointF a = depuis.center();
    const QPointF b = vers.center();
    switch (d) {
    case Direction::Haut: return a.y() - b.y();
    case Direction::Bas: return b.y() - a.y();
    case Direction::Gauche: return a.x() - b.x();
    case Direction::Droite: return b.x() - a.x();
    }
    return 0;
}

// The nearest node in the direction among `candidats`; on equal distances the first.
QQuickItem *leplusProche(Direction d, const QRectF &depuis, const QList<QQuickItem *> &candidats)
{
    QQuickItem *meilleur = nullptr;
    double distance = std::numeric_limits<double>::infinity();
    for (QQuickItem *c : candidats) {
        // A gap of zero or less drops the starting element and whatever lies behind it. Only the
        // axis of the move counts: going down from y = 30, a node at y = 120 beats one at y = 200
        // even if it is far to the side.
        const double e = ecart(d, depuis, Parcours::rect(c));
        if (e > 0 && e < distance) {
            distance = e;
            meilleur = c;
        }
    }
    return meilleur;
}

// Whether the node carries the hero banner's main action.
bool porteLaCle(const QQuickItem *n)
{
    // The hero's main action is itself the item that carries the name.
    int pas = 0;
    for (const QQuickItem *p = n; p && pas < 33; p = p->parentItem(), ++pas)
        if (p->objectName() == QLatin1String("heros.action.principale"))
            return true;
    return false;
}

// Starts at the parent, so a node's own setting, which concerns its descendants, does not rule it
// out.
bool interditSesDescendants(const QQuickItem *n)
{
    for (const QQuickItem *p = n->parentItem(); p; p = p->parentItem())
        if (const ParcoursAttache *a = Parcours::attache(p); a && !a->descendantsPrenables())
            return true;
    return false;
}

} // namespace

// Being a focus scope above its elements, the item receives in keyPressEvent the arrows that they
// leave unaccepted.
EtatDuMenu::EtatDuMenu(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    m_heros.setSingleShot(true);
    m_heros.setInterval(viseeHerosMs);
    connect(&m_heros, &QTimer::timeout, this, [this] {
        QQuickItem *noeud = m_noeudDuHeros;
        // The move to the hero's action happens only if the node focused 700 ms earlier still has
        // the focus, so a user who has moved on meanwhile keeps their place.
        if (!m_guide || !noeud || m_focusPage != noeud || !m_fenetre || m_fenetre->activeFocusItem() != noeud)
            return;
        QQuickItem *g = premierePriseDeLaPage();
        if (g && g != noeud && porteLaCle(g))
            Parcours::focaliser(g);
    });
    m_reessai.setSingleShot(true);
    m_reessai.setInterval(reessaiMs);
    connect(&m_reessai, &QTimer::timeout, this, [this] { viserLaPage(m_essaiSuivant); });
}

// Callbacks already given to the image clock may still run. Each holds its own copy of m_vivant,
// and the false written first makes it return before touching the destroyed object.
EtatDuMenu::~EtatDuMenu()
{
    *m_vivant = false;
    m_heros.stop();
    m_reessai.stop();
    finirLeGuet();
    disconnect(m_lienFocus);
}

void EtatDuMenu::setRail(bool v)
{
    if (m_rail == v)
        return;
    m_rail = v;
    emit reglagesChange();
}

void EtatDuMenu::setGuide(bool v)
{
    if (m_guide == v)
        return;
    m_guide = v;
    emit reglagesChange();
}

void EtatDuMenu::setScindee(bool v)
{
    if (m_scindee == v)
        return;
    m_scindee = v;
    emit reglagesChange();
}

void EtatDuMenu::setHauteurPage(double v)
{
    if (m_hauteurPage == v)
        return;
    m_hauteurPage = v;
    emit reglagesChange();
}

void EtatDuMenu::setOverscan(const QMarginsF &v)
{
    if (m_overscan == v)
        return;
    m_overscan = v;
    emit reglagesChange();
}

void EtatDuMenu::setPorteeDuMenu(QQuickItem *portee)
{
    if (m_portee == portee)
        return;
    m_portee = portee;
    emit porteeChange();
}

void EtatDuMenu::setDeploiement(bool v)
{
    if (m_deploiement == v)
        return;
    m_deploiement = v;
    emit deploiementChange();
}

EtatDuMenu *EtatDuMenu::de(const QQuickItem *item)
{
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (auto *menu = qobject_cast<EtatDuMenu *>(const_cast<QQuickItem *>(p)))
            return menu;
    return nullptr;
}

void EtatDuMenu::componentComplete()
{
    QQuickItem::componentComplete();
    suivreLaFenetre();
    auto vivant = m_vivant;
    horlogeDImages().apresLImageSuivante([this, vivant] {
        if (*vivant)
            premiereVisee();
    });
}

void EtatDuMenu::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange)
        suivreLaFenetre();
}

void EtatDuMenu::suivreLaFenetre()
{
    if (m_fenetre == window())
        return;
    // The old link goes first, or focus changes in a window already left would still reach
    // surFocus.
    disconnect(m_lienFocus);
    m_fenetre = window();
    if (m_fenetre)
        m_lienFocus = connect(m_fenetre.data(), &QQuickWindow::activeFocusItemChanged, this, &EtatDuMenu::surFocus);
}

// ---- Directions

QList<Direction> EtatDuMenu::entreesVerticales() const
{
    // The rail has no vertical entry. A list of two means the split bar, and sortie and entrer
    // test for that size to know that they must tell its two parts apart.
    if (m_rail)
        return {};
    if (m_scindee)
        return {Direction::Haut, Direction::Bas};
    return {Direction::Haut};
}

QList<Direction> EtatDuMenu::entrees() const
{
    QList<Direction> liste = entreesVerticales();
    if (m_guide)
        liste << Direction::Gauche;
    return liste;
}

std::optional<Direction> EtatDuMenu::sortie() const
{
    if (m_rail)
        return Direction::Droite;
    const QList<Direction> verticales = entreesVerticales();
    if (verticales.size() == 2) {
        // In the split bar the way out depends on the part that holds the focus. With hauteurPage
        // at 800, an element centred at y = 760 leaves by Up, one at y = 30 by Down.
        if (QQuickItem *c = Parcours::enfantRetenu(m_portee); c && !rectVide(Parcours::rect(c)))
            return Parcours::rect(c).center().y() >= m_hauteurPage / 2 ? Direction::Haut : Direction::Bas;
    }
    if (verticales.isEmpty())
        return std::nullopt;
    return verticales.first() == Direction::Haut ? Direction::Bas : Direction::Haut;
}

// ---- Node tests

QQuickItem *EtatDuMenu::porteeDeLaRoute() const
{
    // Page searches start from this scope, which holds the menu as well, so they must filter with
    // dansLeMenu.
    return m_portee ? Parcours::portee(m_portee) : nullptr;
}

bool EtatDuMenu::dansLeMenu(const QQuickItem *n) const
{
    return m_portee && n && (n == m_portee || m_portee->isAncestorOf(n));
}

bool EtatDuMenu::sousLaMemeRoute(const QQuickItem *n) const
{
    QQuickItem *route = porteeDeLaRoute();
    return route && n && (n == route || route->isAncestorOf(n));
}

// With no layer open, one ancestor that closes its descendants to traversal is enough. The node's
// own setting is not tested.
bool EtatDuMenu::sousUneRouteCouverte(const QQuickItem *n)
{
    // A dialog, sheet or menu above the shell covers its whole route.
    if (TorvCouches::couchesOuvertes() > 0)
        return true;
    for (const QQuickItem *p = n ? n->parentItem() : nullptr; p; p = p->parentItem())
        if (const ParcoursAttache *a = Parcours::attache(p); a && !a->descendantsParcourables())
            return true;
    return false;
}

bool EtatDuMenu::menuALeFocus() const
{
    return m_portee && m_portee->hasActiveFocus();
}

// Focusing the scope can leave it bare when it remembers no child, so the focus is then pushed on
// to a next element. The menu may have none to give, hence the check of enfantRetenu in entrer.
void EtatDuMenu::focaliserLaPorteeDuMenu()
{
    if (!m_portee)
        return;
    Parcours::focaliser(m_portee);
    if (!Parcours::enfantRetenu(m_portee))
        Parcours::suivant(m_portee);
}

// ---- Where the focus goes

QQuickItem *EtatDuMenu::priseDuMenu(Direction d, const QRectF &depuis) const
{
    if (rectVide(depuis) || !m_portee || !m_portee->isVisible())
        return nullptr;
    QList<QQuickItem *> candidats;
    for (QQuickItem *n : Parcours::descendantsParcourables(m_portee))
        if (!estPorteeNue(n) && !rectVide(Parcours::rect(n)))
            candidats << n;
    return leplusProche(d, depuis, candidats);
}

QQuickItem *EtatDuMenu::priseDeLaPage(Direction d, const QRectF &depuis) const
{
    QQuickItem *route = porteeDeLaRoute();
    if (!route || rectVide(depuis) || !route->isVisible())
        return nullptr;
    QList<QQuickItem *> candidats;
    for (QQuickItem *n : Parcours::descendantsParcourables(route))
        if (!estPorteeNue(n) && !rectVide(Parcours::rect(n)) && !dansLeMenu(n) && !sousUneRouteCouverte(n))
            candidats << n;
    return leplusProche(d, depuis, candidats);
}

// Picks a landing place among focusable nodes at least partly inside the window: one that asks for
// autofocus, else the hero's main action, else the topmost. Null means that the page has nothing
// to focus yet, and the callers then retry or watch.
QQuickItem *EtatDuMenu::premierePriseDeLaPage() const
{
    QQuickItem *route = porteeDeLaRoute();
    if (!route || !m_fenetre)
        return nullptr;
    const QRectF ecran(QPointF(0, 0), QSizeF(m_fenetre->size()));
    QList<QQuickItem *> candidats;
    for (QQuickItem *n : Parcours::descendantsParcourables(route)) {
        const QRectF r = Parcours::rect(n);
        if (!estPorteeNue(n) && !rectVide(r) && Parcours::peutPrendre(n) && !interditSesDescendants(n)
            && r.intersects(ecran) && !dansLeMenu(n) && !sousUneRouteCouverte(n))
            candidats << n;
    }
    for (QQuickItem *c : std::as_const(candidats))
        if (const auto *f = dynamic_cast<const DemandeDeFocus *>(c); f && f->autofocus())
            return c;
    for (QQuickItem *c : std::as_const(candidats))
        if (porteLaCle(c))
            return c;
    QQuickItem *meilleur = nullptr;
    for (QQuickItem *c : std::as_const(candidats)) {
        if (!meilleur) {
            meilleur = c;
            continue;
        }
        const QRectF r = Parcours::rect(c);
        const QRectF m = Parcours::rect(meilleur);
        // Tops within half a pixel count as one row, where the leftmost wins: with tops at 100 and
        // 100.3, x = 20 is taken over x = 300.
        if (r.top() < m.top() - 0.5 || (std::abs(r.top() - m.top()) <= 0.5 && r.left() < m.left()))
            meilleur = c;
    }
    return meilleur;
}

// Climbs from each focusable node to its nearest LigneDuRail and returns the node, not the row.
// Null outside the rail or when no lit row can take the focus.
QQuickItem *EtatDuMenu::ligneOuverte() const
{
    if (!m_rail || !m_portee)
        return nullptr;
    for (QQuickItem *n : Parcours::descendantsParcourables(m_portee)) {
        if (estPorteeNue(n) || !Parcours::peutPrendre(n) || interditSesDescendants(n))
            continue;
        for (QQuickItem *p = n; p && p != m_portee; p = p->parentItem())
            if (auto *ligne = qobject_cast<LigneDuRail *>(p)) {
                if (ligne->allumee())
                    return n;
                break;
            }
    }
    return nullptr;
}

// ---- Moves

void EtatDuMenu::keyPressEvent(QKeyEvent *e)
{
    // Ignored by default so that a key with no use here goes on to the parents; franchir accepts
    // it once a move succeeds.
    e->ignore();
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return;
    switch (lireTouche(e).touche) {
    case Touche::Haut: franchir(Direction::Haut, e); break;
    case Touche::Bas: franchir(Direction::Bas, e); break;
    case Touche::Gauche: franchir(Direction::Gauche, e); break;
    case Touche::Droite: franchir(Direction::Droite, e); break;
    default: break;
    }
}

// The order decides who gets the arrow. Leaving the menu comes first, or a move inside the menu
// could use up the key. From a focused page element, deplacer comes before entrer, so the menu is
// reached only where the page has no further move.
void EtatDuMenu::franchir(Direction d, QKeyEvent *e)
{
    QQuickItem *pf = m_fenetre ? m_fenetre->activeFocusItem() : nullptr;
    if (!pf)
        return;
    if (sortir(d)) {
        e->accept();
        return;
    }
    if (estPorteeNue(pf) && entrer(d)) {
        e->accept();
        return;
    }
    // The focus on no element of the page (a plain item that kept it while the
    // page had nothing focused): the menu in an entry direction, else the
    // page's first grip, as a remote expects of its first arrow.
    if (!Parcours::estNoeud(pf) && !Parcours::estPortee(pf) && !dansLeMenu(pf)) {
        if (entrer(d)) {
            e->accept();
            return;
        }
        if (QQuickItem *g = premierePriseDeLaPage(); g && Parcours::peutPrendre(g)) {
            Parcours::focaliser(g);
            e->accept();
            return;
        }
    }
    if (Parcours::deplacer(pf, d) || entrer(d))
        e->accept();
}

// The rail prefers its lit row, a single bar its remembered element, and a split bar an element
// that lies in the direction pressed. False means that the menu could not be entered, and franchir
// then leaves the key unaccepted or tries something else.
bool EtatDuMenu::entrer(Direction d)
{
    if (!entrees().contains(d) || menuALeFocus() || !m_portee)
        return false;
    if (m_rail) {
        QQuickItem *cible = ligneOuverte();
        if (!cible)
            cible = Parcours::enfantRetenu(m_portee);
        if (cible && Parcours::peutPrendre(cible)) {
            setDeploiement(true);
            Parcours::focaliser(cible);
            return true;
        }
        focaliserLaPorteeDuMenu();
        // The rail unfolds only if its scope now holds a child; otherwise the move is refused.
        const bool entre = Parcours::enfantRetenu(m_portee) != nullptr;
        setDeploiement(entre);
        return entre;
    }
    QQuickItem *pf = m_fenetre ? m_fenetre->activeFocusItem() : nullptr;
    const QRectF depuis = pf ? Parcours::rect(pf) : QRectF();
    const QList<Direction> verticales = entreesVerticales();
    const bool choisir = verticales.contains(d) && verticales.size() == 2;
    if (QQuickItem *c = Parcours::enfantRetenu(m_portee); c && Parcours::peutPrendre(c)) {
        if (!choisir || rectVide(depuis)) {
            Parcours::focaliser(c);
            return true;
        }
        // The remembered element may be in the other part: Down from y = 400 with a memory at y =
        // 30 gives -370, so priseDuMenu looks for the nearest one below instead.
        if (!rectVide(Parcours::rect(c)) && ecart(d, depuis, Parcours::rect(c)) > 0) {
            Parcours::focaliser(c);
            return true;
        }
    }
    if (QQuickItem *t = choisir ? priseDuMenu(d, depuis) : nullptr) {
        Parcours::focaliser(t);
        return true;
    }
    focaliserLaPorteeDuMenu();
    return Parcours::enfantRetenu(m_portee) != nullptr;
}

// Acts only when d is the current way out and the menu has the focus. The last focused page
// element is preferred; if it is gone, covered or unable to take the focus, the nearest page
// element in direction d from the menu's element replaces it.
bool EtatDuMenu::sortir(Direction d)
{
    if (sortie() != d || !menuALeFocus())
        return false;
    if (m_focusPage && m_focusPage->window() && Parcours::peutPrendre(m_focusPage)
        && !sousUneRouteCouverte(m_focusPage)) {
        Parcours::focaliser(m_focusPage);
        return true;
    }
    QQuickItem *o = Parcours::enfantRetenu(m_portee);
    if (!o && m_fenetre)
        o = m_fenetre->activeFocusItem();
    if (!o)
        return false;
    QQuickItem *t = priseDeLaPage(d, Parcours::rect(o));
    if (!t)
        return false;
    Parcours::focaliser(t);
    return true;
}

bool EtatDuMenu::replierLeRail()
{
    return m_rail && menuALeFocus() && sortir(Direction::Droite);
}

bool EtatDuMenu::entrerDepuis(const QQuickItem *contexte, Direction d)
{
    EtatDuMenu *menu = de(contexte);
    return menu && menu->m_guide && menu->entrer(d);
}

// ---- Following the focus

void EtatDuMenu::surFocus()
{
    QQuickItem *n = m_fenetre ? m_fenetre->activeFocusItem() : nullptr;
    if (!n)
        return;
    // Handled before m_focusDansLeMenu is written, because rattraper needs to know where the last
    // real element was.
    if (estPorteeNue(n)) {
        rattraper(n);
        return;
    }
    m_focusDansLeMenu = dansLeMenu(n);
    if (!m_focusDansLeMenu && sousLaMemeRoute(n))
        m_focusPage = n;
    // Covers a focus that lands in the menu before the page has had any; the flag keeps this
    // branch from running twice.
    if (m_focusDansLeMenu && !m_premiereViseeFaite && !m_focusPage && m_guide) {
        m_premiereViseeFaite = true;
        auto vivant = m_vivant;
        horlogeDImages().apresLImageSuivante([this, vivant] {
            if (*vivant)
                premiereVisee();
        });
    }
}

// Repairs a focus that fell back on a bare scope of this route. Each branch waits one image and
// checks again, since an element may have taken the focus in between. With m_guide set the page is
// the target; otherwise only a focus that came from the menu is restored.
void EtatDuMenu::rattraper(QQuickItem *portee)
{
    if (!sousLaMemeRoute(portee))
        return;
    auto vivant = m_vivant;
    if (m_guide) {
        horlogeDImages().apresLImageSuivante([this, vivant] {
            if (*vivant && m_fenetre && estPorteeNue(m_fenetre->activeFocusItem()))
                viserLaPage(0);
        });
        return;
    }
    QPointer<QQuickItem> c = Parcours::enfantRetenu(m_portee);
    if (!m_focusDansLeMenu || !c)
        return;
    // A pop-up or dialog opened from the bar has closed: back to the bar element.
    horlogeDImages().apresLImageSuivante([this, vivant, c] {
        if (*vivant && m_fenetre && estPorteeNue(m_fenetre->activeFocusItem()) && c && c->window()
            && Parcours::peutPrendre(c))
            Parcours::focaliser(c);
    });
}

void EtatDuMenu::premiereVisee()
{
    // Tested when the image arrives rather than when the call is scheduled, as the focus may have
    // left the menu by then.
    if (!m_guide || !menuALeFocus() || m_focusPage)
        return;
    m_premiereViseeFaite = true;
    if (QQuickItem *g = premierePriseDeLaPage()) {
        Parcours::focaliser(g);
        viserLeHerosQuandIlArrive(g);
    } else {
        garderLaMainDansLeRail();
    }
}

// Holds the focus on the lit row, else the current element, else the remembered one. It must be
// there before the watch starts, because tourDeGuet stops as soon as the active item is not its
// target.
void EtatDuMenu::garderLaMainDansLeRail()
{
    QQuickItem *pf = m_fenetre ? m_fenetre->activeFocusItem() : nullptr;
    QQuickItem *p = ligneOuverte();
    if (!p)
        p = pf && !estPorteeNue(pf) ? pf : Parcours::enfantRetenu(m_portee);
    if (!p) {
        focaliserLaPorteeDuMenu();
        return;
    }
    if (p != pf)
        Parcours::focaliser(p);
    guetterLaPage(p);
}

void EtatDuMenu::guetterLaPage(QQuickItem *cible)
{
    m_cibleDuGuet = cible;
    m_horlogeDuGuet.restart();
    // A call during a watch only changes the target and restarts the clock; scheduling again would
    // run two chains of tourDeGuet side by side.
    if (m_guetEnCours)
        return;
    m_guetEnCours = true;
    auto vivant = m_vivant;
    horlogeDImages().apresLImageSuivante([this, vivant] {
        if (*vivant)
            tourDeGuet();
    });
}

void EtatDuMenu::tourDeGuet()
{
    if (!m_guetEnCours)
        return;
    // Once the focus is elsewhere or more than 8000 ms have passed, the watch ends, so content
    // that arrives late no longer pulls the focus out of the menu.
    const bool tenu = m_cibleDuGuet && m_fenetre && m_fenetre->activeFocusItem() == m_cibleDuGuet
                      && m_horlogeDuGuet.elapsed() <= guetMaxMs;
    if (!tenu) {
        finirLeGuet();
        return;
    }
    if (QQuickItem *g = premierePriseDeLaPage(); g && Parcours::peutPrendre(g)) {
        finirLeGuet();
        Parcours::focaliser(g);
        viserLeHerosQuandIlArrive(g);
        return;
    }
    auto vivant = m_vivant;
    horlogeDImages().apresLImageSuivante([this, vivant] {
        if (*vivant)
            tourDeGuet();
    });
}

void EtatDuMenu::finirLeGuet()
{
    m_guetEnCours = false;
    m_cibleDuGuet = nullptr;
    m_horlogeDuGuet.invalidate();
}

void EtatDuMenu::apresActivation()
{
    if (!m_guide)
        return;
    // A retry left from an earlier choice is cancelled, or it would go on with its old count
    // beside the new run.
    m_reessai.stop();
    auto vivant = m_vivant;
    horlogeDImages().apresLImageSuivante([this, vivant] {
        if (*vivant)
            viserLaPage(0);
    });
}

// Tries 0 and 1 can each put the decision off by 120 ms, while reposeEnAttente holds or when the
// page has nothing to focus. Try 2 decides, about 240 ms after the first, and an empty page then
// leads to the longer watch of garderLaMainDansLeRail.
void EtatDuMenu::viserLaPage(int essai)
{
    if (!m_guide)
        return;
    QQuickItem *n = m_fenetre ? m_fenetre->activeFocusItem() : nullptr;
    if (n && !estPorteeNue(n) && !dansLeMenu(n))
        return; // the focus has already left the menu
    if (TorvMemoireDefilement::reposeEnAttente() && essai < 2) {
        attendreEtRecommencer(essai);
        return;
    }
    // An element that OngletsMontes gives back comes before the page's first grip.
    if (QQuickItem *r = OngletsMontes::priseARendre(); r && !dansLeMenu(r) && !sousUneRouteCouverte(r)) {
        Parcours::focaliser(r);
        return;
    }
    if (QQuickItem *g = premierePriseDeLaPage(); g && Parcours::peutPrendre(g)) {
        Parcours::focaliser(g);
        return;
    }
    if (essai <= 1) {
        attendreEtRecommencer(essai);
        return;
    }
    garderLaMainDansLeRail();
}

void EtatDuMenu::attendreEtRecommencer(int essai)
{
    // One timer and one counter serve all retries, so at most one is pending.
    m_reessai.stop();
    m_essaiSuivant = essai + 1;
    m_reessai.start();
}

// Restarting gives the latest node its full 700 ms; the handler set in the constructor does
// nothing if the focus has moved off it.
void EtatDuMenu::viserLeHerosQuandIlArrive(QQuickItem *noeud)
{
    m_heros.stop();
    m_noeudDuHeros = noeud;
    m_heros.start();
}

} // namespace quelso
