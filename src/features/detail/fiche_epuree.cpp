/*
 * Puts a page's Back action into the shared slot of the split bar and takes it out again. Three
 * ancestor trackers, scene or parent changes and component completion all lead to `dependances`,
 * which refreshes the cached route, bar and tab state, then calls `evaluer`. That method combines
 * the three into one published flag and schedules the slot write. Writing and clearing both carry
 * the element's key, so one page does not clear another's entry.
 */
#include "features/detail/fiche_epuree.h"

#include "app/heritage.h"
#include "app/navigateur.h"
#include "app/onglets_montes.h"
#include "app/retour_dans_la_barre.h"
#include "app/theme_qml.h"
#include "platform/horloge_images.h"

namespace quelso {

namespace {

template<class T>
SuiviDAncetre *suivre(RetourPublie *soi, const char *publie)
{
    return new SuiviDAncetre(
        soi, [](const QQuickItem *p) { return qobject_cast<const T *>(p) != nullptr; }, publie, soi);
}

} // namespace

RetourPublie::RetourPublie(QQuickItem *parent) : QQuickItem(parent)
{
    m_arrangement = suivre<TorvArrangement>(this, SIGNAL(valeursChangees()));
    m_navigateur = suivre<TorvNavigateur>(this, SIGNAL(sommetChange()));
    m_branche = suivre<BrancheOnglet>(this, SIGNAL(valeursChangees()));
    for (SuiviDAncetre *s : {m_arrangement, m_navigateur, m_branche})
        connect(s, &SuiviDAncetre::change, this, &RetourPublie::dependances);
}

RetourPublie::~RetourPublie()
{
    // The lambda copies the shared pointer: the key's address stays allocated, and cannot be
    // reused by a newer page's key, until `effacerSi` has run.
    disconnect(m_lienOnglet);
    // Right after the current task: a newer page may have taken the slot by then.
    horlogeDImages().apresLaTacheCourante(
        [cle = m_cle] { RetourDansLaBarre::instance()->effacerSi(cle.get()); });
}

bool RetourPublie::dessinerSonRetourDe(const QQuickItem *contexte)
{
    return !TorvArrangement::barreScindeeDe(contexte);
}

void RetourPublie::setAction(const QJSValue &action)
{
    m_action = action;
    emit actionChange();
}

void RetourPublie::appeler()
{
    if (m_action.isCallable())
        m_action.call();
}

void RetourPublie::componentComplete()
{
    QQuickItem::componentComplete();
    dependances();
}

void RetourPublie::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange || changement == ItemParentHasChanged)
        dependances();
}

bool RetourPublie::routeCourante() const
{
    auto *nav = qobject_cast<TorvNavigateur *>(m_navigateur->trouve());
    if (!nav)
        return true; // no route around the page
    QQuickItem *sommet = nav->pageDuSommet();
    // The element counts as current when it is the top page itself or lies anywhere inside it; a
    // navigator with no top page gives false.
    return sommet && (sommet == this || sommet->isAncestorOf(this));
}

void RetourPublie::dependances()
{
    const bool barre = TorvArrangement::barreScindeeDe(this);
    const bool changeBarre = barre != m_barre;
    m_courante = routeCourante();
    // Stored before `dependancesChange` is emitted, because `dessinerSonRetour` reads it.
    m_barre = barre;
    VisibiliteDOnglet *onglet = visibiliteDOnglet(this);
    if (onglet != m_onglet) {
        disconnect(m_lienOnglet);
        m_onglet = onglet;
        if (onglet)
            m_lienOnglet = connect(onglet, &VisibiliteDOnglet::change, this, [this] {
                // Changes heard outside a window are ignored; entering a scene runs `dependances`
                // again through `itemChange`.
                if (window())
                    evaluer();
            });
    }
    if (changeBarre)
        emit dependancesChange();
    evaluer();
}

void RetourPublie::evaluer()
{
    const bool visible = !m_onglet || m_onglet->valeur();
    const bool voulu = m_courante && m_barre && visible;
    if (voulu == m_publie)
        return;
    m_publie = voulu;
    emit publieChange();
    // After the frame, from the latest value: a change and its reverse within
    // one frame leave the slot as it was.
    QPointer<RetourPublie> soi(this);
    horlogeDImages().apresCetteImage([soi] {
        if (!soi)
            return;
        RetourDansLaBarre *slot = RetourDansLaBarre::instance();
        // State is read here, not when queued: if the flag goes true then false within one frame,
        // both callbacks find false and only clear this key.
        if (soi->m_publie && soi->window())
            slot->poser(soi->m_cle.get(), [soi] {
                if (soi)
                    soi->appeler();
            });
        else
            slot->effacerSi(soi->m_cle.get());
    });
    horlogeDImages().demanderImage();
}

} // namespace quelso
