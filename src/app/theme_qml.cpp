/*
 * Carries inherited display values down the QML item tree and forwards the theme rules of theme.h
 * to QML. Publisher items hold the values and emit valeursChangees when one really changes;
 * attached readers follow the matching ancestor through a SuiviDAncetre and pass its notice on as
 * change, which makes bindings read again. Their getters query the tracked ancestor at the time of
 * the call and fall back to neutral values when there is none. The static lookups walk up from an
 * item once and give no notice of later changes.
 */
#include "app/theme_qml.h"

#include <QQuickWindow>

namespace quelso {
namespace {

// Gives null for an object that is not a QQuickItem; the attached readers are built all the same,
// so code using the result must allow for null.
QQuickItem *itemDe(QObject *objet)
{
    return qobject_cast<QQuickItem *>(objet);
}

// The ancestor is recognised by qobject_cast, so T needs Q_OBJECT. The signal travels as a
// SIGNAL() string, which the compiler does not check: renaming valeursChangees in a publisher
// means changing these strings too.
template<class T>
SuiviDAncetre *suivre(QObject *attache, QObject *objet, const char *publie)
{
    return new SuiviDAncetre(
        itemDe(objet), [](const QQuickItem *p) { return qobject_cast<const T *>(p) != nullptr; }, publie,
        attache);
}

} // namespace

// ---- TorvSalon

TorvSalon::TorvSalon(QQuickItem *parent)
    : QQuickItem(parent)
{
}

// The reader takes objet as its QObject parent and is therefore deleted with it.
TorvSalonAttache *TorvSalon::qmlAttachedProperties(QObject *objet)
{
    return new TorvSalonAttache(objet);
}

bool TorvSalon::of(const QQuickItem *item)
{
    const TorvSalon *s = ancetreDeType<TorvSalon>(item);
    return s && s->salon();
}

double TorvSalon::facteurDe(const QQuickItem *item)
{
    const TorvSalon *s = ancetreDeType<TorvSalon>(item);
    return s ? s->facteur() : 1.0;
}

void TorvSalon::setSalon(bool salon)
{
    // Without this test, writing the same value again would wake the bindings of the whole subtree
    // for nothing.
    if (m_salon == salon)
        return;
    m_salon = salon;
    emit valeursChangees();
}

void TorvSalon::setFacteur(double facteur)
{
    if (m_facteur == facteur)
        return;
    m_facteur = facteur;
    emit valeursChangees();
}

TorvSalonAttache::TorvSalonAttache(QObject *objet)
    : QObject(objet)
    , m_item(itemDe(objet))
    , m_suivi(suivre<TorvSalon>(this, objet, SIGNAL(valeursChangees())))
{
    connect(m_suivi, &SuiviDAncetre::change, this, &TorvSalonAttache::change);
}

bool TorvSalonAttache::salon() const
{
    auto *s = qobject_cast<TorvSalon *>(m_suivi->trouve());
    return s && s->salon();
}

double TorvSalonAttache::facteur() const
{
    auto *s = qobject_cast<TorvSalon *>(m_suivi->trouve());
    return s ? s->facteur() : 1.0;
}

// Without an item or a window the pixel ratio counts as 1. The window is looked up at each call,
// but a change of window or ratio does not emit change.
double TorvSalonAttache::trait(double largeur) const
{
    const QQuickWindow *fenetre = m_item ? m_item->window() : nullptr;
    return TorvScale::trait(facteur(), largeur, fenetre ? fenetre->effectiveDevicePixelRatio() : 1.0);
}

// ---- TorvChromeSysteme

TorvChromeSysteme::TorvChromeSysteme(QQuickItem *parent)
    : QQuickItem(parent)
{
}

TorvChromeSystemeAttache *TorvChromeSysteme::qmlAttachedProperties(QObject *objet)
{
    return new TorvChromeSystemeAttache(objet);
}

double TorvChromeSysteme::decalageHautDe(const QQuickItem *item)
{
    const TorvChromeSysteme *c = ancetreDeType<TorvChromeSysteme>(item);
    return c ? c->decalageHaut() : 0.0;
}

void TorvChromeSysteme::setDecalageHaut(double decalage)
{
    if (m_decalage == decalage)
        return;
    m_decalage = decalage;
    emit valeursChangees();
}

// Follows two ancestors independently, since hautDePage depends on both the chrome offset and the
// salon factor. Both feed the same change signal; dropping either connection would leave
// hautDePage stale.
TorvChromeSystemeAttache::TorvChromeSystemeAttache(QObject *objet)
    : QObject(objet)
    , m_suivi(suivre<TorvChromeSysteme>(this, objet, SIGNAL(valeursChangees())))
    , m_salon(suivre<TorvSalon>(this, objet, SIGNAL(valeursChangees())))
{
    connect(m_suivi, &SuiviDAncetre::change, this, &TorvChromeSystemeAttache::change);
    connect(m_salon, &SuiviDAncetre::change, this, &TorvChromeSystemeAttache::change);
}

double TorvChromeSystemeAttache::decalageHaut() const
{
    auto *c = qobject_cast<TorvChromeSysteme *>(m_suivi->trouve());
    return c ? c->decalageHaut() : 0.0;
}

double TorvChromeSystemeAttache::hautDePage() const
{
    auto *s = qobject_cast<TorvSalon *>(m_salon->trouve());
    // With neither publisher above the item the arguments are 1.0, false and 0.0: the plain inset,
    // not the one under the television rail.
    return topInsetDuShell(s ? s->facteur() : 1.0, false, decalageHaut());
}

// ---- TorvArrangement

TorvArrangement::TorvArrangement(QQuickItem *parent)
    : QQuickItem(parent)
{
}

TorvArrangementAttache *TorvArrangement::qmlAttachedProperties(QObject *objet)
{
    return new TorvArrangementAttache(objet);
}

bool TorvArrangement::barreScindeeDe(const QQuickItem *item)
{
    const TorvArrangement *a = ancetreDeType<TorvArrangement>(item);
    return a && a->barreScindee();
}

void TorvArrangement::setBarreScindee(bool scindee)
{
    if (m_scindee == scindee)
        return;
    m_scindee = scindee;
    emit valeursChangees();
}

// Shares its signal with setBarreScindee, so a new padding also makes bindings on barreScindee
// read again.
void TorvArrangement::setPaddingBas(double padding)
{
    if (m_paddingBas == padding)
        return;
    m_paddingBas = padding;
    emit valeursChangees();
}

TorvArrangementAttache::TorvArrangementAttache(QObject *objet)
    : QObject(objet)
    , m_suivi(suivre<TorvArrangement>(this, objet, SIGNAL(valeursChangees())))
{
    connect(m_suivi, &SuiviDAncetre::change, this, &TorvArrangementAttache::change);
}

bool TorvArrangementAttache::barreScindee() const
{
    auto *a = qobject_cast<TorvArrangement *>(m_suivi->trouve());
    return a && a->barreScindee();
}

double TorvArrangementAttache::paddingBas() const
{
    auto *a = qobject_cast<TorvArrangement *>(m_suivi->trouve());
    return a ? a->paddingBas() : 0;
}

// ---- singletons

TorvPalette::TorvPalette(QObject *parent)
    : QObject(parent)
{
}

TorvStyles::TorvStyles(QObject *parent)
    : QObject(parent)
{
}

Theme::Theme(QObject *parent)
    : QObject(parent)
{
}

double Theme::k(double largeur, double hauteur, bool salon) const
{
    return TorvScale::k(QSizeF(largeur, hauteur), salon);
}

double Theme::trait(double k, double largeur, double ratioPixels) const
{
    return TorvScale::trait(k, largeur, ratioPixels);
}

double Theme::page(double largeurFenetre, double paddingGauche, double paddingDroit) const
{
    return TorvSpace::page(largeurFenetre, paddingGauche, paddingDroit);
}

double Theme::hautDuChrome(double k, double paddingHaut, double overscanHaut) const
{
    return TorvChrome::hautDuChrome(k, paddingHaut, overscanHaut);
}

TorvTheme Theme::theme(bool salon, double facteur) const
{
    return buildTorvTheme(salon, facteur);
}

StyleTexte Theme::kicker(double k) const
{
    return TorvType::kicker(k);
}

QColor Theme::calque(const QColor &couleur, bool focus, bool presse, bool survole) const
{
    // The braces fill EtatsInteraction by position. The three fields are bool, so a different
    // order would still compile and mix up the states.
    const QColor c = TorvFocusChrome::calque(couleur, {focus, presse, survole});
    // TorvFocusChrome reports "no overlay" as an invalid colour; QML gets a real transparent one
    // that it can paint directly.
    return c.isValid() ? c : QColor(Qt::transparent);
}

// The colours pair by index with the stops from arretsDuVerre, so both lists must keep the same
// length and order.
QList<QColor> Theme::verre(const QColor &couleur) const
{
    return TorvVerre::corps(couleur);
}

QList<double> Theme::arretsDuVerre(double hauteur) const
{
    return TorvVerre::arrets(hauteur);
}

} // namespace quelso
