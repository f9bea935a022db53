/*
 * Keeps a stack of QML pages in step with the list the router gives for one place. Each pass
 * matches pages by key, builds the new ones, tells the observer what came and went, then either
 * slides the new top in or settles the stack with poser(). m_pages is the stack on screen;
 * m_observees is the observer's order, which also holds keyless routes opened over the pages.
 * Frames that leave wait in m_aRetirer until poser() retires them, so a replaced page can stay
 * painted during a slide.
 */
#include "app/navigateur.h"

#include "app/conteneur_de_l_application.h"
#include "app/observateur_navigation.h"
#include "app/router.h"
#include "core/journal.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QVariantAnimation>

namespace quelso {

// ---- CadreDePage

CadreDePage::CadreDePage(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode() and the background would
    // be missing.
    setFlag(ItemHasContents);
    // A focus scope lets each page remember its own focused item while another page has the focus.
    setFlag(ItemIsFocusScope);
}

void CadreDePage::setFond(QColor fond)
{
    if (m_fond == fond)
        return;
    m_fond = fond;
    update();
}

void CadreDePage::setPage(QQuickItem *page)
{
    m_page = page;
    if (page) {
        page->setSize(size());
        page->setFocus(true);
    }
}

QSGNode *CadreDePage::updatePaintNode(QSGNode *ancien, UpdatePaintNodeData *)
{
    // The node of the previous paint comes back here and is reused; a new one is made when there
    // is none yet.
    auto *noeud = static_cast<QSGRectangleNode *>(ancien);
    if (!noeud)
        noeud = window()->createRectangleNode();
    noeud->setRect(boundingRect());
    noeud->setColor(m_fond);
    return noeud;
}

void CadreDePage::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickItem::geometryChange(nouvelle, ancienne);
    if (m_page)
        m_page->setSize(nouvelle.size());
}

// ---- TorvNavigateur

TorvNavigateur::TorvNavigateur(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    // Needed for childMouseEventFilter() to be called.
    setFiltersChildMouseEvents(true);
}

TorvNavigateur::~TorvNavigateur()
{
    // The router is cleared only if it still points here, so a root navigator registered since
    // then stays in place.
    if (m_place == TorvRouteur::racine && TorvRouteur::instance()->navigateurRacine() == this)
        TorvRouteur::instance()->poserNavigateurRacine(nullptr);
}

void TorvNavigateur::setPlace(int place)
{
    if (m_place == place)
        return;
    m_place = place;
    emit placeChange();
    // Before completion the place is just stored; componentComplete() does the first pass.
    if (m_complet)
        synchroniser();
}

void TorvNavigateur::componentComplete()
{
    QQuickItem::componentComplete();
    m_complet = true;
    TorvRouteur *routeur = TorvRouteur::instance();
    // Connected before the router starts, so the page changes that demarrer() may announce are not
    // missed.
    connect(routeur, &TorvRouteur::pagesChangees, this, &TorvNavigateur::synchroniser);
    if (m_place == TorvRouteur::racine) {
        routeur->poserNavigateurRacine(this);
        // Building the router starts the background services of the container.
        routeurConstruit();
        // No initial location of our own: the platform's default path.
        routeur->demarrer();
    }
    synchroniser();
}

QQuickItem *TorvNavigateur::pageDuSommet() const
{
    return m_pages.isEmpty() || !m_pages.last().cadre ? nullptr : m_pages.last().cadre->page();
}

std::optional<QString> TorvNavigateur::nomDuCadre(const CadreDePage *cadre) const
{
    for (const Page &p : m_pages)
        if (p.cadre == cadre)
            return p.nom;
    return std::nullopt;
}

QQuickItem *TorvNavigateur::page(const QString &cle) const
{
    for (const Page &p : m_pages)
        if (p.cle == cle && p.cadre)
            return p.cadre->page();
    return nullptr;
}

ObservateurNavigation &TorvNavigateur::observateur()
{
    return TorvRouteur::instance()->observateur(m_place);
}

qsizetype TorvNavigateur::indexObserve(const QString &cle) const
{
    for (qsizetype i = 0; i < m_observees.size(); ++i)
        if (m_observees[i].cle == cle)
            return i;
    return -1;
}

namespace {

// Gives the entry just under `index`. The index may equal the size, for a route about to go on
// top: with 3 entries, 3 gives the third and 0 gives nothing.
std::optional<RouteObservee> precedenteDe(const auto &observees, qsizetype index)
{
    if (index <= 0 || index > observees.size())
        return std::nullopt;
    return RouteObservee{observees[index - 1].nom};
}

} // namespace

void TorvNavigateur::synchroniser()
{
    // A page that navigates while it is being built (a screen that moves on at
    // once) asks for another pass, run when this one is done.
    if (m_enSynchro) {
        m_aRefaire = true;
        return;
    }
    m_enSynchro = true;
    do {
        // Cleared before the pass, so a request made during it is kept for the next turn. Several
        // requests in one pass lead to one more turn.
        m_aRefaire = false;
        synchroniserUneFois();
    } while (m_aRefaire);
    m_enSynchro = false;
}

void TorvNavigateur::synchroniserUneFois()
{
    const QList<DescriptionDePage> voulues = TorvRouteur::instance()->pages(m_place);
    if (voulues.isEmpty() && m_pages.isEmpty())
        return; // a branch not visited yet is not built
    // A slide still running is brought to its end first, so the comparison starts from a settled
    // stack with no frame waiting to be retired.
    finirGlissement();

    const std::optional<QString> ancienSommet = m_pages.isEmpty() ? std::nullopt : std::optional(m_pages.last().cle);
    // Starts with all the pages and loses those that are kept, so what remains after the loop is
    // what went away.
    QHash<QString, Page> anciennes;
    for (const Page &p : std::as_const(m_pages))
        anciennes.insert(p.cle, p);

    QList<Page> nouvelles;
    QList<QString> ajoutees;
    for (const DescriptionDePage &d : voulues) {
        // A kept page retains its frame and its state and just receives the new properties. A
        // description that cannot be built is left out of the stack, and the next pass tries it
        // again.
        if (auto it = anciennes.find(d.cle); it != anciennes.end()) {
            mettreAJour(*it, d);
            nouvelles.append(*it);
            anciennes.erase(it);
        } else if (auto page = construire(d)) {
            nouvelles.append(*page);
            ajoutees.append(d.cle);
        }
    }
    // From [A, B] to [A], B is popped. From [A, B] to [A, C], C is newly built, so B counts as
    // removed and not as popped.
    const std::optional<QString> nouveauSommet = nouvelles.isEmpty() ? std::nullopt : std::optional(nouvelles.last().cle);
    // A pop: the page on top went away and the one now on top was there before.
    const bool depilement = ancienSommet && anciennes.contains(*ancienSommet) && nouveauSommet
                            && !ajoutees.contains(*nouveauSommet);

    // The observer hears of the pushes first, then of the pages that went away.
    for (qsizetype i = 0; i < nouvelles.size(); ++i) {
        const Page &p = nouvelles[i];
        if (!ajoutees.contains(p.cle))
            continue;
        // A new top goes above everything, keyless routes included. With [A, menu] observed and
        // pages going from [A] to [A, B, C], B is inserted at 1 and C at the end, giving [A, B,
        // menu, C].
        qsizetype position = m_observees.size();
        if (i < nouvelles.size() - 1) // not the new top: right above the page under it
            position = i == 0 ? 0 : indexObserve(nouvelles[i - 1].cle) + 1;
        const auto precedente = precedenteDe(m_observees, position);
        m_observees.insert(position, Observee{p.cle, p.nom, nullptr});
        observateur().pousse(RouteObservee{p.nom}, precedente);
    }
    // From the top down, so the predecessor reported for a page has not itself been taken out by
    // this loop.
    for (qsizetype i = m_pages.size() - 1; i >= 0; --i) {
        const Page &p = m_pages[i];
        if (!anciennes.contains(p.cle))
            continue;
        const qsizetype index = indexObserve(p.cle);
        if (index < 0)
            continue;
        const auto precedente = precedenteDe(m_observees, index);
        if (depilement && p.cle == *ancienSommet)
            observateur().depile(RouteObservee{p.nom}, precedente);
        else
            observateur().retire(RouteObservee{p.nom}, precedente);
        m_observees.removeAt(index);
    }

    // Looked up before m_pages is replaced: the old top may be absent from the new stack.
    CadreDePage *ancienCadre = nullptr;
    for (const Page &p : std::as_const(m_pages))
        if (p.cle == ancienSommet)
            ancienCadre = p.cadre;
    for (const Page &p : std::as_const(anciennes))
        m_aRetirer.append(p.cadre);
    m_pages = nouvelles;

    // A page opened above another slides in; a popped page vanishes at once.
    const DescriptionDePage *description = voulues.isEmpty() ? nullptr : &voulues.last();
    // The first page of a stack has nothing to slide over and is settled at once. A page that
    // replaces the top does slide, over the frame it replaces.
    const bool glisse = nouveauSommet && ajoutees.contains(*nouveauSommet) && ancienCadre
                        && ancienCadre->isVisible() && description && description->transition.avantMs > 0
                        && m_pages.last().cadre;
    if (glisse) {
        m_glissant = m_pages.last().cadre;
        m_glissement = new QVariantAnimation(this);
        // The animated value is a fraction of the height, multiplied at each tick, so a resize
        // during the slide keeps the proportion.
        m_glissement->setStartValue(TransitionDePage::decalageInitial);
        m_glissement->setEndValue(0.0);
        m_glissement->setDuration(description->transition.avantMs);
        m_glissement->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_glissement, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            if (m_glissant)
                m_glissant->setY(v.toDouble() * height());
        });
        connect(m_glissement, &QVariantAnimation::finished, this, &TorvNavigateur::finirGlissement);
        // The page beneath stays painted under the sliding one until it is in place.
        for (qsizetype i = 0; i < m_pages.size(); ++i)
            if (m_pages[i].cadre) {
                m_pages[i].cadre->setZ(i);
                m_pages[i].cadre->setVisible(i == m_pages.size() - 1);
            }
        ancienCadre->setVisible(true);
        // Half a step under the new top and above the other pages: from [A, B] to [A, C], A is at
        // 0, B at 0.5 and C at 1. B is no longer in m_pages, so the loop above did not place it.
        ancienCadre->setZ(m_pages.size() - 1.5);
        m_glissant->setSize(size());
        m_glissant->setY(TransitionDePage::decalageInitial * height());
        // Focus moves at the start of the slide, so keys already reach the new page.
        m_glissant->setFocus(true);
        m_glissement->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        poser();
    }
    // Emitted at the end of a pass even when the top stayed the same.
    emit sommetChange();
}

void TorvNavigateur::finirGlissement()
{
    if (m_glissement) {
        // The member is cleared and the signals cut before the stop, so no late tick moves a frame
        // and `finished` cannot lead back here. The animation deletes itself once stopped.
        QVariantAnimation *animation = m_glissement;
        m_glissement = nullptr;
        disconnect(animation, nullptr, this, nullptr);
        animation->stop();
    }
    poser();
}

void TorvNavigateur::poser()
{
    // Pages that went away are deleted later: a page may be closing itself from
    // one of its own handlers.
    for (const QPointer<CadreDePage> &cadre : std::as_const(m_aRetirer))
        if (cadre) {
            cadre->setVisible(false);
            cadre->setParentItem(nullptr);
            cadre->deleteLater();
        }
    m_aRetirer.clear();
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        CadreDePage *cadre = m_pages[i].cadre;
        if (!cadre)
            continue;
        const bool sommet = i == m_pages.size() - 1;
        cadre->setZ(i);
        // Also undoes the vertical offset left by an interrupted slide.
        cadre->setPosition({0, 0});
        cadre->setSize(size());
        // A covered page keeps its state but is not painted: pages are opaque.
        cadre->setVisible(sommet);
        if (sommet)
            cadre->setFocus(true);
    }
    m_glissant = nullptr;
}

CadreDePage *TorvNavigateur::cadreDe(const QQuickItem *item) const
{
    // Climbs to the ancestor that is a direct child of the navigator; the cast gives null if that
    // child is not a page frame.
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (i->parentItem() == this)
            return qobject_cast<CadreDePage *>(const_cast<QQuickItem *>(i));
    return nullptr;
}

bool TorvNavigateur::childMouseEventFilter(QQuickItem *item, QEvent *evenement)
{
    // While a page slides in, the page beneath is still painted and whatever
    // the new page leaves unhandled would fall through to it: a quick second
    // click would act on a page the user has left.
    if (!evenement->isPointerEvent())
        return false;
    CadreDePage *cadre = cadreDe(item);
    const CadreDePage *sommet = m_pages.isEmpty() ? nullptr : m_pages.last().cadre.data();
    // True swallows the event. Items outside any page frame are let through.
    return cadre && cadre != sommet;
}

void TorvNavigateur::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickItem::geometryChange(nouvelle, ancienne);
    for (const Page &p : std::as_const(m_pages))
        if (p.cadre) {
            // Covered pages are resized too, so they have the right size when uncovered; each
            // frame passes its size on to its page.
            p.cadre->setWidth(nouvelle.width());
            p.cadre->setHeight(nouvelle.height());
        }
}

QQmlComponent *TorvNavigateur::composant(const QUrl &url)
{
    // One component per address, kept even when it failed to load: a later page at that address
    // goes to the error screen without another attempt.
    if (QQmlComponent *c = m_composants.value(url))
        return c;
    QQmlEngine *moteur = qmlEngine(this);
    if (!moteur)
        return nullptr;
    auto *c = new QQmlComponent(moteur, url, QQmlComponent::PreferSynchronous, this);
    m_composants.insert(url, c);
    return c;
}

std::optional<TorvNavigateur::Page> TorvNavigateur::construire(const DescriptionDePage &description)
{
    DescriptionDePage d = description;
    QQmlComponent *c = composant(d.url);
    // The error screen takes the place of the failed one under the same key and name, so the stack
    // still matches the router's list.
    if (c && c->isError()) {
        torvJournal(QStringLiteral("routeur: ecran %1 impossible a charger (%2)").arg(d.ecran, c->errorString().trimmed()));
        d.proprietes.insert(QStringLiteral("erreur"), QStringLiteral("ecran impossible a charger"));
        c = composant(EcransDesRoutes::pageDErreur());
    }
    if (!c || !c->isReady())
        return std::nullopt;
    // Creation is split in two so that the properties are written before the screen's completion
    // handlers run.
    QObject *objet = c->beginCreate(qmlContext(this) ? qmlContext(this) : qmlEngine(this)->rootContext());
    if (!objet)
        return std::nullopt;
    auto *item = qobject_cast<QQuickItem *>(objet);
    if (!item) {
        // A begun creation has to be completed even for an object that is about to be deleted.
        c->completeCreate();
        delete objet;
        torvJournal(QStringLiteral("routeur: ecran %1 n est pas un element visuel").arg(d.ecran));
        return std::nullopt;
    }
    // The frame, not the QML engine, owns the screen: the garbage collector leaves it alone and it
    // is deleted with the frame.
    QQmlEngine::setObjectOwnership(objet, QQmlEngine::CppOwnership);
    auto *cadre = new CadreDePage(this);
    cadre->setFond(QColor::fromRgba(d.transition.fond));
    cadre->setSize(size());
    // Hidden until the slide or poser() shows it.
    cadre->setVisible(false);
    objet->setParent(cadre);
    item->setParentItem(cadre);
    for (auto it = d.proprietes.cbegin(); it != d.proprietes.cend(); ++it) {
        QQmlProperty propriete(objet, it.key());
        // A property the screen does not declare, or does not let be written, is skipped without a
        // word.
        if (propriete.isValid() && propriete.isWritable())
            propriete.write(it.value());
    }
    c->completeCreate();
    cadre->setPage(item);
    return Page{d.cle, d.nom, cadre, objet};
}

void TorvNavigateur::mettreAJour(const Page &page, const DescriptionDePage &description)
{
    if (!page.objet)
        return;
    // Only values that differ are written. A property missing from the new description keeps its
    // former value, and the page's name and background stay as they were built.
    for (auto it = description.proprietes.cbegin(); it != description.proprietes.cend(); ++it) {
        QQmlProperty propriete(page.objet, it.key());
        if (propriete.isValid() && propriete.isWritable() && propriete.read() != it.value())
            propriete.write(it.value());
    }
}

// Such a route has neither key nor page: it exists for the observer alone, and `jeton` is what
// finds it again on closing.
void TorvNavigateur::ouvrirRouteSansNom(QObject *jeton)
{
    const auto precedente = precedenteDe(m_observees, m_observees.size());
    m_observees.append(Observee{std::nullopt, std::nullopt, jeton});
    observateur().pousse(RouteObservee{}, precedente);
}

void TorvNavigateur::fermerRouteSansNom(QObject *jeton)
{
    for (qsizetype i = 0; i < m_observees.size(); ++i) {
        // Entries with a key belong to pages and are skipped; an unknown token changes nothing.
        if (m_observees[i].cle || m_observees[i].jeton != jeton)
            continue;
        const auto precedente = precedenteDe(m_observees, i);
        // Closed from the top it counts as a pop; with something opened above it since, as a
        // removal.
        if (i == m_observees.size() - 1)
            observateur().depile(RouteObservee{}, precedente);
        else
            observateur().retire(RouteObservee{}, precedente);
        m_observees.removeAt(i);
        return;
    }
}

} // namespace quelso
