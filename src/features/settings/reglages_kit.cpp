/*
 * Computes the settings section list, the geometry of a row and the focus moves between rows. The
 * geometry and the choice of a neighbour are plain functions over numbers and rectangles: the row
 * item feeds them its children's sizes and applies the result, while the singleton feeds them what
 * it collects from the window's focus chain. Changes to a row's children or width only request a
 * polish, and the layout pass ignores the requests it causes itself. The singleton also holds two
 * pending routes, each given back once to the entry or row that asks with the same route.
 */
#include "features/settings/reglages_kit.h"

#include "app/router.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/focus_parcours_gui.h"

#include <QJSEngine>
#include <QQuickWindow>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace quelso {

namespace {

// The texts are pointers to member functions, so one constant table serves both languages: the
// language is picked only when a list is built.
struct EntreeDuKit
{
    QString (AppLocalizations::*titre)() const;
    QString (AppLocalizations::*sousTitre)() const;
    // Null leaves the section's route unset, which QML reads as "" and ouvrirRubrique() takes as
    // the request for the diagnostics.
    const char *route;
};

constexpr EntreeDuKit catalogue[] = {
    {&AppLocalizations::settingsSourcesTitle, &AppLocalizations::settingsSourcesKitSubtitle, "/settings/sources"},
    {&AppLocalizations::commonProfiles, &AppLocalizations::settingsProfilesKitSubtitle, "/settings/profiles"},
    {&AppLocalizations::settingsPlayback, &AppLocalizations::settingsPlaybackKitSubtitle, "/settings/playback"},
    {&AppLocalizations::settingsGeneral, &AppLocalizations::settingsGeneralKitSubtitle, "/settings/general"},
    {&AppLocalizations::settingsContent, &AppLocalizations::settingsContentKitSubtitle, "/settings/content"},
    {&AppLocalizations::commonHome, &AppLocalizations::settingsHomeKitSubtitle, "/settings/home"},
    {&AppLocalizations::downloadsDownloads, &AppLocalizations::settingsDownloadsKitSubtitle, "/settings/downloads"},
    {&AppLocalizations::settingsMyStats, &AppLocalizations::settingsStatsKitSubtitle, "/settings/stats"},
    {&AppLocalizations::settingsAccount, &AppLocalizations::settingsNotSignedIn, "/settings/account"},
    {&AppLocalizations::settingsAbout, &AppLocalizations::settingsAboutKitSubtitle, "/settings/about"},
    {&AppLocalizations::settingsDiagnostics, &AppLocalizations::settingsDiagnosticsKitSubtitle, nullptr},
};

// The gap between text and control side by side, and also the space left under a stacked control.
constexpr double ecartTexteControle = 16;
constexpr double margeDroite = 12;
// Compared with the text's width less the indent: with an indent of 12, the text box needs 132 px
// to stay beside the control.
constexpr double texteMin = 120;

} // namespace

QList<RubriqueDesReglages> rubriquesDesReglages(bool francais, const QString &email)
{
    QList<RubriqueDesReglages> liste;
    for (const EntreeDuKit &l : catalogue) {
        RubriqueDesReglages r;
        r.titre = (textes(francais).*l.titre)();
        r.sousTitre = (textes(francais).*l.sousTitre)();
        if (l.route) {
            r.route = QString::fromLatin1(l.route);
            // The table's subtitle for the account says that nobody is signed in, so a known email
            // replaces it.
            if (*r.route == QLatin1String("/settings/account") && !email.isEmpty())
                r.sousTitre = email;
        }
        liste << r;
    }
    return liste;
}

// Measures the control first, since its width decides what is left for the text. With W = 400, R =
// 12 and a control 100 wide, the text gets C = 400 - 100 - 16 - 12 = 272; 272 - 12 = 260 passes
// the minimum, so the control sits at x = 288. With W = 230, C is 102 and only 90 remains, so the
// row is stacked.
DispositionDeRangee disposerRangee(double W, double R, const std::function<double(double)> &hauteurTexte,
                                   std::optional<std::function<QSizeF(double)>> controle)
{
    DispositionDeRangee d;
    if (!controle) {
        const double h = hauteurTexte(W);
        d.texte = QRectF(0, 0, W, h);
        d.taille = QSizeF(W, h);
        return d;
    }
    // The bound never goes below 0, even in a row narrower than its indent and margin: disposer()
    // uses it as the upper limit of a std::clamp from 0, which needs an ordered range.
    const QSizeF c = (*controle)(std::max(0.0, W - R - margeDroite));
    const double C = W - c.width() - ecartTexteControle - margeDroite;
    if (C - R >= texteMin) {
        const double ht = hauteurTexte(C);
        const double H = std::max(ht, c.height());
        d.texte = QRectF(0, (H - ht) / 2, C, ht);
        d.controle = QRectF(W - margeDroite - c.width(), (H - c.height()) / 2, c.width(), c.height());
        d.taille = QSizeF(W, H);
    } else {
        // Stacked, the text takes the full width and is measured at that width only. A text 40
        // high over a control 32 high gives a row of 40 + 32 + 16 = 88.
        const double ht = hauteurTexte(W);
        d.texte = QRectF(0, 0, W, ht);
        d.controle = QRectF(R, ht, c.width(), c.height());
        d.taille = QSizeF(W, ht + c.height() + ecartTexteControle);
        d.empilee = true;
    }
    return d;
}

// The control is left out because it can go under the text when room is short.
double largeurIntrinsequeMinDeRangee(double retrait)
{
    return retrait + texteMin;
}

double largeurIntrinsequeMaxDeRangee(double texteMax, std::optional<double> controleMax)
{
    if (!controleMax)
        return texteMax;
    // The inverse of the side-by-side split in disposerRangee(): a text of 200 and a control of
    // 100 give 328, from which the split leaves the text its 200 again.
    return texteMax + *controleMax + ecartTexteControle + margeDroite;
}

std::optional<int> choisirRangeeVoisine(const QRectF &F, const QList<QRectF> &candidats, bool versLeBas)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double b = inf, a = inf;
    std::optional<int> choix;
    for (int i = 0; i < candidats.size(); ++i) {
        const QRectF &G = candidats[i];
        // Strict comparisons: rectangles that merely share a vertical edge do not overlap.
        if (!(G.right() > F.left() && G.left() < F.right()))
            continue;
        const double g = versLeBas ? G.top() - F.bottom() : F.top() - G.bottom();
        // Drops candidates on the wrong side or level with the focus; the half pixel lets touching
        // rows through despite rounding.
        if (g < -0.5)
            continue;
        const double d = std::abs(G.center().x() - F.center().x());
        // Gaps within half a pixel count as equal, so the closer centre decides among items of one
        // line. With gaps 10 and 10.3 and centre distances 50 and 20, the second candidate wins.
        // The infinite start values let the first valid candidate in.
        if (g < b - 0.5 || (std::abs(g - b) <= 0.5 && d < a)) {
            b = g;
            a = d;
            choix = i;
        }
    }
    return choix;
}

// ---- The adaptive row

RangeeAdaptative::RangeeAdaptative(QQuickItem *parent) : QQuickItem(parent)
{
}

void RangeeAdaptative::setRetrait(double r)
{
    if (r == m_retrait)
        return;
    m_retrait = r;
    emit retraitChange();
    demander();
}

void RangeeAdaptative::suivre(QQuickItem *enfant)
{
    if (!enfant)
        return;
    connect(enfant, &QQuickItem::implicitHeightChanged, this, &RangeeAdaptative::demander);
    connect(enfant, &QQuickItem::implicitWidthChanged, this, &RangeeAdaptative::demander);
    connect(enfant, &QQuickItem::visibleChanged, this, &RangeeAdaptative::demander);
}

void RangeeAdaptative::setTexte(QQuickItem *t)
{
    if (t == m_texte)
        return;
    // Cuts all connections from the old child to this row; otherwise it would keep requesting
    // layouts of a row it no longer belongs to.
    if (m_texte)
        disconnect(m_texte, nullptr, this, nullptr);
    m_texte = t;
    suivre(t);
    emit enfantsChanges();
    demander();
}

void RangeeAdaptative::setControle(QQuickItem *c)
{
    if (c == m_controle)
        return;
    if (m_controle)
        disconnect(m_controle, nullptr, this, nullptr);
    m_controle = c;
    suivre(c);
    emit enfantsChanges();
    demander();
}

double RangeeAdaptative::largeurIntrinsequeMin() const
{
    return largeurIntrinsequeMinDeRangee(m_retrait);
}

double RangeeAdaptative::largeurIntrinsequeMax() const
{
    const double t = m_texte ? m_texte->implicitWidth() : 0;
    // A hidden control takes no room, by the same test as in disposer().
    const bool avec = m_controle && m_controle->isVisible();
    return largeurIntrinsequeMaxDeRangee(t, avec ? std::optional<double>(m_controle->implicitWidth()) : std::nullopt);
}

// Several requests before a frame end in one updatePolish(). During a pass, resizing the children
// emits the very signals that lead here, and without the guard each pass would schedule another.
void RangeeAdaptative::demander()
{
    if (!m_enCours)
        polish();
}

void RangeeAdaptative::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickItem::geometryChange(nouvelle, ancienne);
    // Height changes are ignored because disposer() sets the height itself.
    if (nouvelle.width() != ancienne.width())
        demander();
}

void RangeeAdaptative::updatePolish()
{
    disposer();
}

// Does nothing without a text part or when called again from within its own pass; dispose() is not
// emitted then.
void RangeeAdaptative::disposer()
{
    if (!m_texte || m_enCours)
        return;
    m_enCours = true;
    // A row that has no width yet is laid out at its natural width, which setImplicitSize() then
    // publishes.
    const double W = width() > 0 ? width() : largeurIntrinsequeMax();
    QQuickItem *texte = m_texte;
    const auto hauteurTexte = [texte](double w) {
        // The width must be set before the height is read, as a wrapped text's implicit height
        // depends on it.
        texte->setWidth(w);
        return texte->implicitHeight();
    };
    std::optional<std::function<QSizeF(double)>> controle;
    QQuickItem *c = m_controle;
    if (c && c->isVisible())
        controle = [c](double borne) {
            const double w = std::clamp(c->implicitWidth(), 0.0, borne);
            c->setWidth(w);
            // A control without an implicit height keeps the height it has.
            return QSizeF(w, c->implicitHeight() > 0 ? c->implicitHeight() : c->height());
        };
    const DispositionDeRangee d = disposerRangee(W, m_retrait, hauteurTexte, controle);
    texte->setPosition(d.texte.topLeft());
    texte->setSize(d.texte.size());
    if (controle) {
        c->setPosition(d.controle.topLeft());
        c->setSize(d.controle.size());
    }
    m_empilee = d.empilee;
    setImplicitSize(W, d.taille.height());
    // An item follows its implicit height only while no explicit one was set, so a differing
    // height is set directly.
    if (height() != d.taille.height())
        setHeight(d.taille.height());
    // Cleared before the signal, so that a handler that changes a child can request a new pass.
    m_enCours = false;
    emit dispose();
}

// ---- Row control marker

ActionDeRangee::ActionDeRangee(QQuickItem *parent) : QQuickItem(parent)
{
}

void ActionDeRangee::setRangee(QQuickItem *r)
{
    if (r == m_rangee)
        return;
    m_rangee = r;
    emit rangeeChangee();
}

// ---- Program-wide part

ReglagesKit::ReglagesKit(QObject *parent) : QObject(parent)
{
}

ReglagesKit *ReglagesKit::instance()
{
    // Created on the first call and not deleted here, so the pending routes outlast the pages.
    static ReglagesKit *kit = new ReglagesKit;
    return kit;
}

ReglagesKit *ReglagesKit::create(QQmlEngine *, QJSEngine *)
{
    auto *kit = instance();
    // Without this the QML engine would own the object and delete it with itself, leaving
    // instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(kit, QJSEngine::CppOwnership);
    return kit;
}

QList<RubriqueDesReglages> ReglagesKit::rubriques(const QString &langue, const QString &email) const
{
    return rubriquesDesReglages(langue == QLatin1String("fr"), email);
}

void ReglagesKit::ouvrirRubrique(const QString &route)
{
    if (route.isEmpty()) {
        emit diagnosticDemande();
        return;
    }
    TorvRouteur::instance()->go(route);
}

void ReglagesKit::activerAuClavier(const QString &route)
{
    // Stored before the navigation, so that an entry asking during it already finds the route. An
    // empty route clears an earlier one.
    m_routeAReprendre = route.isEmpty() ? std::nullopt : std::optional<QString>(route);
    ouvrirRubrique(route);
}

bool ReglagesKit::prendre(const QString &route, bool choisie)
{
    // A refused call leaves the pending route in place for the right entry; with nothing pending,
    // the comparison fails as well.
    if (!choisie || route.isEmpty() || m_routeAReprendre != route)
        return false;
    m_routeAReprendre.reset();
    return true;
}

void ReglagesKit::ouvrirDepuisLaRangee(const QString &route)
{
    m_rangeeAReprendre = route;
    TorvRouteur::instance()->go(route);
}

bool ReglagesKit::reprendreLaRangee(const QString &route)
{
    // The empty test matters because ouvrirDepuisLaRangee() stores its route unchecked.
    if (route.isEmpty() || m_rangeeAReprendre != route)
        return false;
    m_rangeeAReprendre.reset();
    return true;
}

namespace {

ActionDeRangee *actionAutour(QQuickItem *item)
{
    // Starts at the item itself, so a marker counts as its own surroundings.
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (auto *a = qobject_cast<ActionDeRangee *>(p))
            return a;
    return nullptr;
}

bool focalisable(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (!p->isVisible() || !p->isEnabled())
            return false;
    return item->activeFocusOnTab();
}

QQuickItem *flickableAutour(QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem())
        if (p->inherits("QQuickFlickable"))
            return p;
    return nullptr;
}

// Scrolls just enough that `item` shows at the bottom (or top) edge.
void montrer(QQuickItem *item, bool versLeBas)
{
    QQuickItem *f = flickableAutour(item);
    if (!f)
        return;
    // In the viewport's coordinates, an overshoot is the distance to scroll: a bottom at 650 in a
    // view 600 high moves contentY from 200 to 250.
    const QRectF r = item->mapRectToItem(f, QRectF(0, 0, item->width(), item->height()));
    double y = f->property("contentY").toDouble();
    if (versLeBas && r.bottom() > f->height())
        y += r.bottom() - f->height();
    else if (!versLeBas && r.top() < 0)
        y += r.top();
    else
        return;
    const double haut = -f->property("topMargin").toDouble();
    // Content shorter than the view would put the lower limit above the upper one; the max keeps
    // the clamp's range valid.
    const double bas = std::max(haut, f->property("contentHeight").toDouble() + f->property("bottomMargin").toDouble()
                                          - f->height());
    f->setProperty("contentY", std::clamp(y, haut, bas));
}

} // namespace

bool ReglagesKit::versLeControle(QQuickItem *controle)
{
    // The program's own buttons (segment chips) are traversal nodes, outside
    // the window's tab chain.
    QQuickItem *premier = controle ? Parcours::premierDansLaDirection(controle, Direction::Droite) : nullptr;
    if (!premier)
        return false;
    Parcours::focaliser(premier, Qt::TabFocusReason);
    return true;
}

bool ReglagesKit::versLaRangeeVoisine(QQuickItem *rangee, int touche)
{
    if (touche != Qt::Key_Down && touche != Qt::Key_Up)
        return false;
    QQuickWindow *fenetre = rangee ? rangee->window() : nullptr;
    QQuickItem *focus = fenetre ? fenetre->activeFocusItem() : nullptr;
    if (!focus)
        return false;
    const bool versLeBas = touche == Qt::Key_Down;
    const QRectF F = focus->mapRectToScene(QRectF(0, 0, focus->width(), focus->height()));
    QList<QQuickItem *> items;
    QList<QRectF> rects;
    // The focus chain of the window, in traversal order, starting after the focus.
    QQuickItem *i = focus->nextItemInFocusChain(true);
    // The chain is a loop, so coming back to the focus ends the walk; the step limit covers a
    // chain that never does.
    for (int garde = 0; i && i != focus && garde < 10000; ++garde, i = i->nextItemInFocusChain(true)) {
        if (!focalisable(i))
            continue;
        // Items inside another row's control are skipped, while this row's own control and
        // unmarked items remain candidates.
        if (ActionDeRangee *a = actionAutour(i); a && a->rangee() != rangee)
            continue;
        // Both lists grow together, so the index chosen among the rectangles also finds the item.
        items << i;
        rects << i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    }
    const auto choix = choisirRangeeVoisine(F, rects, versLeBas);
    if (!choix)
        return false;
    QQuickItem *cible = items[*choix];
    cible->forceActiveFocus(versLeBas ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    montrer(cible, versLeBas);
    return true;
}

} // namespace quelso
