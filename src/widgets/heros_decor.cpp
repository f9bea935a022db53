/*
 * Carries a banner's picture from the page that holds it to the frame painted around that page,
 * through a registry keyed by path. DecorPublie wraps its painter in a PeintreDuDecor and posts
 * the publication to the event loop, so the map changes only after the current call stack has
 * unwound. The registry then signals, and DecorDuHerosAutourDeLaPage looks its own path up again
 * and repaints. Later picture changes and scrolling skip the registry: they reach the painting
 * item through the backdrop's repeindre signal.
 */
#include "widgets/heros_decor.h"

#include "app/navigateur.h"
#include "app/onglets_montes.h"
#include "platform/defilement_visible_gui.h"
#include "widgets/heros_peintre.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace quelso {

// ---- Registry

DecorDuHeros::DecorDuHeros(QObject *parent)
    : QObject(parent)
{
}

DecorDuHeros *DecorDuHeros::instance()
{
    // Allocated on the first call and held by a plain pointer, so no static destructor runs for it
    // at exit.
    static DecorDuHeros *unique = new DecorDuHeros;
    return unique;
}

DecorDuHeros *DecorDuHeros::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would own the returned singleton and delete it, while C++
    // callers keep using the same object.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

PeintreDuDecor::PeintreDuDecor(PeintreDuHeros *peintre, DecorPublie *publie)
    : QObject(publie), peintre_(peintre), publie_(publie)
{
}

void PeintreDuDecor::peindre(QPainter &p) const
{
    if (peintre_)
        peindreLeHeros(p, peintre_->scene());
}

double PeintreDuDecor::decalage() const { return publie_ ? publie_->decalageDansLeCadre() : 0.0; }

PeintreDuDecor *DecorDuHeros::de(const QString &chemin)
{
    return instance()->m_parPage.value(chemin);
}

void DecorDuHeros::publier(const QString &chemin, PeintreDuDecor *decor)
{
    DecorDuHeros *r = instance();
    // Publishing the same backdrop again stops here, so listeners get no signal.
    if (r->m_parPage.value(chemin) == decor)
        return;
    Carte carte = r->m_parPage;
    carte.insert(chemin, decor);
    r->remplacer(std::move(carte));
}

void DecorDuHeros::retirer(const QString &chemin, PeintreDuDecor *decor)
{
    DecorDuHeros *r = instance();
    const auto trouve = r->m_parPage.constFind(chemin);
    // A late withdrawal must not remove a successor: if the path already holds a newer backdrop,
    // the pointers differ and the entry stays.
    if (trouve == r->m_parPage.constEnd() || trouve->data() != decor)
        return;
    Carte carte = r->m_parPage;
    carte.remove(chemin);
    r->remplacer(std::move(carte));
}

void DecorDuHeros::remplacer(Carte carte)
{
    // The map is in place before the signal, because receivers call de() from their slot.
    m_parPage = std::move(carte);
    ++m_changements;
    emit parPageChange();
}

QStringList DecorDuHeros::chemins() const
{
    QStringList l;
    for (auto it = m_parPage.constBegin(); it != m_parPage.constEnd(); ++it)
        if (it.value())
            l << it.key();
    // QHash has no defined order; sorting keeps the list stable for readers.
    l.sort();
    return l;
}

// ---- Publishing side

DecorPublie::DecorPublie(QQuickItem *parent)
    : QQuickItem(parent)
{
}

DecorPublie::~DecorPublie()
{
    // Withdrawn at the next turn, never while the shell is being built.
    if (m_publie) {
        QPointer<PeintreDuDecor> decor = m_publie;
        const QString chemin = m_cheminPublie;
        // Posted to the registry, since a call posted to this dying item would be dropped with it.
        QMetaObject::invokeMethod(DecorDuHeros::instance(), [decor, chemin] {
            DecorDuHeros::retirer(chemin, decor);
            if (decor)
                decor->deleteLater();
        }, Qt::QueuedConnection);
        // Detached from its parent, or the QObject destructor would delete it with the other
        // children before the posted withdrawal could match it.
        m_publie->setParent(nullptr);
    }
}

void DecorPublie::setPeintre(PeintreDuHeros *peintre)
{
    if (peintre == m_peintre)
        return;
    // A backdrop keeps the painter it was built with, so a new painter needs a new backdrop.
    m_peintre = peintre;
    emit change();
    poser();
}

void DecorPublie::setDebord(const QMarginsF &debord)
{
    if (debord == m_debord)
        return;
    m_debord = debord;
    emit change();
    poser();
}

void DecorPublie::componentComplete()
{
    QQuickItem::componentComplete();
    m_onglet = new EtatDOngletMonte(this, this);
    connect(m_onglet, &EtatDOngletMonte::tickersChange, this, &DecorPublie::dependances);
    // No backdrop exists yet, so this first pass always reaches poser(); setters called before
    // completion only stored their values.
    dependances();
}

void DecorPublie::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (isComponentComplete() && (changement == ItemSceneChange || changement == ItemParentHasChanged))
        dependances();
}

void DecorPublie::dependances()
{
    // Only a real change of what it depends on makes a new backdrop.
    const bool actif = !m_onglet || m_onglet->tickers();
    // A missing backdrop counts as a change, so poser() gets another try even when path and tab
    // state are the same.
    const bool neuf = actif != m_actif || !m_decor;
    m_actif = actif;
    QString chemin;
    m_cadre = nullptr;
    for (QQuickItem *p = parentItem(); p; p = p->parentItem()) {
        if (auto *cadre = qobject_cast<CadreDePage *>(p)) {
            for (QQuickItem *q = cadre->parentItem(); q; q = q->parentItem())
                if (auto *nav = qobject_cast<TorvNavigateur *>(q)) {
                    // The path is the name the nearest navigator above the frame gives it, or
                    // empty if it gives none.
                    chemin = nav->nomDuCadre(cadre).value_or(QString());
                    break;
                }
            m_cadre = cadre;
            break;
        }
    }
    QQuickItem *defilement = flickableEnglobant(this);
    // The frame was already refreshed above, so returning here still leaves decalageDansLeCadre()
    // measuring against the right item.
    if (chemin == m_chemin && defilement == m_defilement && !neuf)
        return;
    if (chemin != m_chemin) {
        m_chemin = chemin;
        emit change();
    }
    m_defilement = defilement;
    poser();
}

double DecorPublie::decalageDansLeCadre() const { return m_cadre ? mapToItem(m_cadre, QPointF(0, 0)).y() : 0.0; }

void DecorPublie::retirerPlusTard()
{
    if (!m_publie)
        return;
    QPointer<PeintreDuDecor> decor = m_publie;
    const QString chemin = m_cheminPublie;
    // Cleared at once, so a second call before the posted one runs finds nothing to withdraw; the
    // lambda works on its own copies.
    m_publie = nullptr;
    QMetaObject::invokeMethod(this, [decor, chemin] {
        DecorDuHeros::retirer(chemin, decor);
        if (decor)
            decor->deleteLater();
    }, Qt::QueuedConnection);
}

void DecorPublie::poser()
{
    if (!isComponentComplete())
        return;
    // A backdrop that is still published is not deleted here: retirerPlusTard() takes it off the
    // map first.
    if (m_debord.isNull() || !m_peintre) {
        // Not a television: nothing to publish.
        if (m_decor && m_decor != m_publie)
            m_decor->deleteLater();
        m_decor = nullptr;
        retirerPlusTard();
        return;
    }
    auto *decor = new PeintreDuDecor(m_peintre, this);
    connect(m_peintre, &PeintreDuHeros::fonduChange, decor, &PeintreDuDecor::repeindre);
    connect(m_peintre, &PeintreDuHeros::clesChange, decor, &PeintreDuDecor::repeindre);
    connect(m_peintre, &PeintreDuHeros::geometrieChange, decor, &PeintreDuDecor::repeindre);
    if (m_peintre->visuels())
        connect(m_peintre->visuels(), &VisuelsDuHeros::change, decor, &PeintreDuDecor::repeindre);
    // The string form is needed because the pointer is a plain QQuickItem, which does not declare
    // contentYChanged.
    if (m_defilement)
        connect(m_defilement, SIGNAL(contentYChanged()), decor, SIGNAL(repeindre()));
    if (m_decor && m_decor != m_publie)
        m_decor->deleteLater();
    m_decor = decor;
    // After the current frame: publish when active, else withdraw.
    QPointer<DecorPublie> etat(this);
    QPointer<PeintreDuDecor> fait = decor;
    // Only the latest backdrop passes this check. If setPeintre() and setDebord() run in one turn,
    // two are built, the second replaces the first in m_decor, and the first's call returns early.
    QMetaObject::invokeMethod(this, [etat, fait] {
        if (!etat || !fait || etat->m_decor != fait)
            return;
        if (etat->m_actif) {
            PeintreDuDecor *ancien = etat->m_publie;
            const QString ancienChemin = etat->m_cheminPublie;
            // The new one goes in before the old one is deleted. On an unchanged path it simply
            // takes over the entry; if the page moved from "/a" to "/b", the "/a" entry is removed
            // separately.
            DecorDuHeros::publier(etat->m_chemin, fait);
            if (ancien && ancien != fait) {
                if (ancienChemin != etat->m_chemin)
                    DecorDuHeros::retirer(ancienChemin, ancien);
                ancien->deleteLater();
            }
            etat->m_publie = fait;
            etat->m_cheminPublie = etat->m_chemin;
        } else {
            etat->retirerPlusTard();
        }
    }, Qt::QueuedConnection);
}

// ---- Painting side

DecorDuHerosAutourDeLaPage::DecorDuHerosAutourDeLaPage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAntialiasing(true);
    connect(DecorDuHeros::instance(), &DecorDuHeros::parPageChange, this, &DecorDuHerosAutourDeLaPage::retrouver);
}

void DecorDuHerosAutourDeLaPage::setMarges(const QMarginsF &marges)
{
    if (marges == m_marges)
        return;
    m_marges = marges;
    emit change();
    update();
}

void DecorDuHerosAutourDeLaPage::setCheminCourant(const QString &lieu)
{
    // Registry keys carry no query: "/films?tri=nom" becomes "/films".
    const QString chemin = lieu.section(QLatin1Char('?'), 0, 0);
    if (chemin == m_chemin)
        return;
    m_chemin = chemin;
    retrouver();
}

void DecorDuHerosAutourDeLaPage::retrouver()
{
    PeintreDuDecor *decor = DecorDuHeros::de(m_chemin);
    // The registry signals for every path, so most often nothing changed here; change() still goes
    // out because the current path may be new, but no repaint is asked for.
    if (decor == m_decor) {
        emit change();
        return;
    }
    disconnect(m_lien);
    m_decor = decor;
    if (decor)
        m_lien = connect(decor, &PeintreDuDecor::repeindre, this, [this] { update(); });
    emit change();
    update();
}

void DecorDuHerosAutourDeLaPage::paint(QPainter *p)
{
    if (!m_decor)
        return;
    ++m_peintures;
    const QRectF tout(0, 0, width(), height());
    const QRectF page = tout.marginsRemoved(m_marges);
    QPainterPath cadre;
    // With odd-even filling the inner rectangle becomes a hole. Its edge lies one unit inside the
    // page, so the backdrop slightly overlaps the border: in a width of 1920 with side insets of
    // 48, the page spans 48 to 1872 and the hole 49 to 1871.
    cadre.setFillRule(Qt::OddEvenFill);
    cadre.addRect(tout);
    cadre.addRect(page.adjusted(1, 1, -1, -1));
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setClipPath(cadre);
    // Moves the origin to the banner's place on screen. With a top inset of 27 and a banner
    // scrolled 100 above the frame's top, it lands at -73.
    p->translate(page.left(), page.top() + m_decor->decalage());
    m_decor->peindre(*p);
    p->restore();
}

} // namespace quelso
