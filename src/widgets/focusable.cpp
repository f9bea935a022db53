/*
 * Follows the focus for one element, turns its keys into active() or appuiLong(), and drives the
 * ring, shadow and zoom. Window focus changes enter through surFocusDeLaFenetre and keys through
 * traiterTouche; both reach reconstruire, which derives what is shown and starts or redirects the
 * animations, until finDuFondu releases them. A held key is m_tenu while it may still be a short
 * press and m_arme once it has become a long one. A single slot shared by all elements carries
 * such a press from an element that loses it to one of the same identity.
 */
#include "widgets/focusable.h"

#include "app/heritage.h"
#include "app/televiseur.h"
#include "app/theme.h"
#include "app/theme_qml.h"
#include "platform/defilement_visible_gui.h"
#include "platform/focus_crochets_gui.h"
#include "platform/focus_parcours_gui.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QVariantAnimation>

namespace quelso {
namespace {

// A press of the activation key whose element went away before its release
// (at most one: the keyboard holds one focus).
struct PressionLaissee
{
    QString identite;
    bool tenu = false;
    bool arme = false;
};
std::optional<PressionLaissee> &pressionLaissee()
{
    static std::optional<PressionLaissee> p;
    return p;
}

double traitDe(const QQuickItem *item, double largeur)
{
    // An item outside a window has no pixel ratio to read, so 1.0 stands in.
    const QQuickWindow *fenetre = item ? item->window() : nullptr;
    return TorvScale::trait(TorvSalon::facteurDe(item), largeur, fenetre ? fenetre->effectiveDevicePixelRatio() : 1.0);
}

} // namespace

// ---- metrics

TorvFocus::TorvFocus(QObject *parent)
    : QObject(parent)
{
}

double TorvFocus::anneauDe(const QQuickItem *item)
{
    return traitDe(item, Televiseur::estTelevision() ? 3 : 2);
}

double TorvFocus::ecartDe(const QQuickItem *item)
{
    return traitDe(item, Televiseur::estTelevision() ? 1 : 2);
}

// ---- sparing scroll marker

DefilementSobre::DefilementSobre(QQuickItem *parent)
    : QQuickItem(parent)
{
}

bool DefilementSobre::actif(const QQuickItem *item)
{
    return ancetreDeType<DefilementSobre>(item) != nullptr;
}

// ---- the wrapper's state

EtatFocusable::EtatFocusable(QQuickItem *parent)
    : QQuickItem(parent)
{
    Parcours::attacheCree(this)->setNoeud(true);
    m_minuterieFlash.setSingleShot(true);
    m_minuterieFlash.setInterval(dureeFlashMs);
    connect(&m_minuterieFlash, &QTimer::timeout, this, [this] {
        m_flash = false;
        reconstruire();
    });
    // Remote mode, television mode and the TorvSalon values all feed the ring sizes or the zoom,
    // so a change in one of them rebuilds the state even when the focus has not moved.
    connect(ModeTelecommande::instance(), &ModeTelecommande::change, this, &EtatFocusable::reconstruire);
    connect(Televiseur::instance(), &Televiseur::change, this, &EtatFocusable::reconstruire);
    m_salon = new SuiviDAncetre(
        this, [](const QQuickItem *p) { return qobject_cast<const TorvSalon *>(p) != nullptr; },
        SIGNAL(valeursChangees()), this);
    connect(m_salon, &SuiviDAncetre::change, this, &EtatFocusable::reconstruire);
    ModeTelecommande::installerDetection();
}

EtatFocusable::~EtatFocusable()
{
    // The link is cut first so that no focus change reaches an element being destroyed. The held
    // press must be handed over here, while the members still exist.
    disconnect(m_lienFenetre);
    laisserLaPression();
}

void EtatFocusable::setIdentite(const QString &v)
{
    if (m_identite == v)
        return;
    m_identite = v;
    emit parametresChanges();
}

// The element loses the key it holds (focus gone, or the element itself): the
// press waits for an element of the same identity to take it over.
void EtatFocusable::laisserLaPression()
{
    // Without an identity nobody could claim the press, so it simply ends. The flags are cleared
    // in both cases, or a release arriving after the focus returns would complete an old press.
    if ((m_tenu || m_arme) && !m_identite.isEmpty())
        pressionLaissee() = PressionLaissee{m_identite, m_tenu, m_arme};
    m_tenu = m_arme = false;
}

void EtatFocusable::reprendreLaPression()
{
    std::optional<PressionLaissee> &p = pressionLaissee();
    // A press already under way here is not overwritten. Emptying the slot afterwards lets one
    // element at most take over a given press.
    if (m_tenu || m_arme || !p || m_identite.isEmpty() || p->identite != m_identite)
        return;
    m_tenu = p->tenu;
    m_arme = p->arme;
    p.reset();
}

#define QUELSO_PARAMETRE(setter, membre, type)                                                               \
    void EtatFocusable::setter(type v)                                                                       \
    {                                                                                                        \
        if (membre == v)                                                                                     \
            return;                                                                                          \
        membre = v;                                                                                          \
        emit parametresChanges();                                                                            \
        reconstruire();                                                                                      \
    }
QUELSO_PARAMETRE(setZoom, m_zoom, bool)
QUELSO_PARAMETRE(setAvecAppuiLong, m_avecAppuiLong, bool)
QUELSO_PARAMETRE(setAutofocus, m_autofocus, bool)
QUELSO_PARAMETRE(setRayon, m_rayon, double)
#undef QUELSO_PARAMETRE

void EtatFocusable::setPrimaireSeulement(bool v)
{
    if (m_primaireSeulement == v)
        return;
    m_primaireSeulement = v;
    emit parametresChanges();
    // surFocusDeLaFenetre returns early when both flags are unchanged; clearing them makes an
    // element that has the focus work out m_focalise again under the new rule.
    m_aLeFocus = m_primaire = false; // recompute from the window's focus
    surFocusDeLaFenetre();
}

void EtatFocusable::setPeutFocaliser(bool v)
{
    if (m_peutFocaliser == v)
        return;
    m_peutFocaliser = v;
    Parcours::attacheCree(this)->setPrenable(v);
    emit parametresChanges();
}

void EtatFocusable::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange) {
        // The element listens to one window at a time. When it leaves the scene the window is
        // null, which counts as losing the focus.
        disconnect(m_lienFenetre);
        m_fenetre = donnee.window;
        if (m_fenetre)
            m_lienFenetre = connect(m_fenetre, &QQuickWindow::activeFocusItemChanged, this,
                                    &EtatFocusable::surFocusDeLaFenetre);
        surFocusDeLaFenetre();
        // Before completion the QML properties may not be set yet; componentComplete makes the
        // request in that case.
        if (isComponentComplete())
            demanderFocusInitial();
    } else if (changement == ItemDevicePixelRatioHasChanged) {
        // Ring width and gap are snapped to device pixels, so they must be computed again for the
        // new ratio.
        reconstruire();
    }
}

void EtatFocusable::componentComplete()
{
    QQuickItem::componentComplete();
    demanderFocusInitial();
    reconstruire();
}

void EtatFocusable::demanderFocusInitial()
{
    if (!m_autofocus || m_autofocusFait || !m_peutFocaliser || !window())
        return;
    // Marked as done even if the scope turns out to have a focused child, so a later change of
    // window does not ask again. Without a window the request stays pending, as the test above
    // returns first.
    m_autofocusFait = true;
    const QQuickItem *p = Parcours::portee(this);
    if (!p || !p->scopedFocusItem())
        setFocus(true, Qt::OtherFocusReason);
}

void EtatFocusable::surFocusDeLaFenetre()
{
    QQuickItem *focus = m_fenetre ? m_fenetre->activeFocusItem() : nullptr;
    // Focus on a descendant counts too; primaire tells the two cases apart for primaireSeulement.
    const bool aLeFocus = focus && (focus == this || isAncestorOf(focus));
    const bool primaire = focus == this;
    if (aLeFocus == m_aLeFocus && primaire == m_primaire)
        return;
    m_aLeFocus = aLeFocus;
    m_primaire = primaire;
    if (aLeFocus && ModeTelecommande::actif()) {
        // Inside a DefilementSobre an element already in view is left where it is; elsewhere it is
        // scrolled at each gain.
        if (!DefilementSobre::actif(this) || !estVisibleDansSesDefilements(this))
            assurerVisible(this, 0.5, 200);
    }
    // A move of the focus to a descendant keeps the press, since aLeFocus stays true.
    if (!aLeFocus)
        laisserLaPression();
    m_focalise = m_primaireSeulement ? primaire : aLeFocus;
    reconstruire();
    emit focusChange(m_focalise);
}

// The lambda writes through the pointer at each step, so it must outlive the animation; the
// callers pass members of this object, which also owns the animation.
QVariantAnimation *EtatFocusable::nouvelleAnimation(double *valeur)
{
    auto *a = new QVariantAnimation(this);
    a->setEasingCurve(QEasingCurve::Linear);
    connect(a, &QVariantAnimation::valueChanged, this, [this, valeur](const QVariant &v) {
        *valeur = v.toDouble();
        emit animation();
    });
    return a;
}

void EtatFocusable::deplacer(QVariantAnimation *a, std::optional<double> &derniere, double cible, int duree,
                             double valeur)
{
    // reconstruire runs for many unrelated changes; without this test each would restart the
    // animation towards the same target.
    if (derniere && *derniere == cible)
        return;
    derniere = cible;
    a->stop();
    // Starting from the present value avoids a jump: a shadow fading out at 0.6 climbs again from
    // 0.6.
    a->setStartValue(valeur);
    a->setEndValue(cible);
    a->setDuration(duree);
    a->start();
}

void EtatFocusable::reconstruire()
{
    const bool montre = m_focalise && ModeTelecommande::actif();
    const bool salon = TorvSalon::of(this);
    const double zoom = montre && m_zoom ? (salon ? 1.08 : 1.04) : 1.0;
    const bool presse = montre && m_flash;
    m_largeur = TorvFocus::anneauDe(this);
    m_ecart = TorvFocus::ecartDe(this);
    m_montre = montre;
    // The animations are created at the first appearance only. During the fade-out m_vivant stays
    // true, so a focus that comes back reuses them.
    if (montre && !m_vivant) {
        m_vivant = true;
        m_echelle = 1.0;
        m_ombre = 0.0;
        m_anneau = 1.0; // the ring shows at once, and only fades out
        m_cibleAnneau = 1.0;
        m_animEchelle = nouvelleAnimation(&m_echelle);
        m_animOmbre = nouvelleAnimation(&m_ombre);
        m_animAnneau = nouvelleAnimation(&m_anneau);
        m_animAnneau->setDuration(dureeFonduMs);
        connect(m_animAnneau, &QVariantAnimation::finished, this, &EtatFocusable::finDuFondu);
    }
    if (m_vivant) {
        deplacer(m_animOmbre, m_cibleOmbre, montre ? 1.0 : 0.0, dureeFonduMs, m_ombre);
        // A press shrinks the element by 0.05 for the flash: 1.08 becomes 1.03 in a salon, 1.04
        // becomes 0.99 elsewhere.
        deplacer(m_animEchelle, m_cibleEchelle, presse ? zoom - 0.05 : zoom, presse ? dureeFlashMs : dureeFonduMs,
                 m_echelle);
        const double cibleAnneau = montre ? 1.0 : 0.0;
        // At the first appearance value and target are both 1, so nothing starts here. Losing the
        // focus heads for 0, and regaining it midway climbs back from the current value.
        if (cibleAnneau != m_cibleAnneau) {
            m_cibleAnneau = cibleAnneau;
            m_animAnneau->stop();
            m_animAnneau->setStartValue(m_anneau);
            m_animAnneau->setEndValue(cibleAnneau);
            m_animAnneau->start();
        }
    }
    emit etatChange();
    emit animation();
}

void EtatFocusable::finDuFondu()
{
    // The ring's animation also finishes after climbing back to 1; the element is still shown then
    // and must keep its animations.
    if (!m_vivant || (m_focalise && ModeTelecommande::actif()))
        return;
    // The ring has faded out: release the animations until the next appearance.
    m_vivant = false;
    for (QVariantAnimation *a : {m_animEchelle, m_animOmbre, m_animAnneau}) {
        a->stop();
        // This runs from the finished signal of m_animAnneau, which must not be deleted while it
        // is still emitting.
        a->deleteLater();
    }
    m_animEchelle = m_animOmbre = m_animAnneau = nullptr;
    // With the targets forgotten, the next appearance starts both animations afresh, whatever
    // their last target was.
    m_cibleEchelle.reset();
    m_cibleOmbre.reset();
    m_echelle = 1.0;
    m_ombre = 0.0;
    m_anneau = 0.0;
    m_cibleAnneau = 0.0;
    emit etatChange();
    emit animation();
}

void EtatFocusable::lancerFlash()
{
    // A press during a flash starts the delay over, so the flash ends 90 ms after the latest
    // press.
    m_minuterieFlash.stop();
    m_flash = true;
    reconstruire();
    m_minuterieFlash.start();
}

void EtatFocusable::keyPressEvent(QKeyEvent *e)
{
    // A key left unaccepted goes on to the parent item.
    e->setAccepted(traiterTouche(e));
}

void EtatFocusable::keyReleaseEvent(QKeyEvent *e)
{
    e->setAccepted(traiterTouche(e));
}

bool EtatFocusable::traiterTouche(QKeyEvent *e)
{
    const ToucheLue lue = lireTouche(e);
    const bool activation = estToucheDActivation(lue.touche);
    if (activation) {
        // The takeover must come before the slot is emptied below. If an element is rebuilt
        // between press and release, its successor recovers m_tenu here and the release then emits
        // active().
        if (lue.phase != Phase::Appui && m_avecAppuiLong)
            reprendreLaPression();
        if (lue.phase != Phase::Repetition)
            pressionLaissee().reset(); // a new press, or the end of the one left
    }
    // In the short scheme the press itself acts; repeats and releases are not consumed.
    if (!m_avecAppuiLong) {
        if (activation && lue.phase == Phase::Appui) {
            lancerFlash();
            emit active();
            return true;
        }
        return false;
    }
    if (lue.touche == Touche::MenuContextuel) {
        if (lue.phase == Phase::Appui) {
            // The menu key counts as a long press at once. Dropping the held press keeps its later
            // release from triggering a second action.
            m_tenu = m_arme = false;
            emit appuiLong();
        }
        return true;
    }
    if (!activation)
        return false;
    switch (lue.phase) {
    case Phase::Appui:
        // Nothing is emitted yet: whether the press is short or long is known only at the repeat
        // or the release.
        m_tenu = true;
        m_arme = false;
        lancerFlash();
        return true;
    case Phase::Repetition:
        // The system's key repeat has begun: the press becomes a long press.
        if (m_tenu) {
            // Later repeats find m_tenu false and are consumed without another flash.
            m_tenu = false;
            m_arme = true;
            lancerFlash();
        }
        return true;
    case Phase::Relachement:
        if (m_arme) {
            // The flag is cleared before the signal: if a handler moves the focus away,
            // laisserLaPression would otherwise keep this finished press for another element.
            m_arme = false;
            emit appuiLong();
            return true;
        }
        if (m_tenu) {
            m_tenu = false;
            emit active();
            return true;
        }
        // The key went down elsewhere and no press was taken over, so this release is not ours to
        // consume.
        return false;
    }
    return false;
}

} // namespace quelso
