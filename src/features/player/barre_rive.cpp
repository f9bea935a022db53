/*
 * Draws the timeline bar of the edge and turns mouse input into gestures, then answers QML's
 * questions about the edge's geometry. Mouse handlers feed positions to m_gestes, which calls back
 * through the private overrides, and these emit the signals QML listens to. A change to a drawn
 * property ends in changeDuDessin, which schedules the repaint. The press position and the drag
 * flag link press, move and release, so a handler that ends a gesture has to clear the flag.
 * Metrics are computed afresh from the view size for each request.
 */
#include "features/player/barre_rive.h"

#include "features/player/ligne_qml.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace quelso {

BarreRive::BarreRive(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_gestes(*this)
{
    setAntialiasing(true);
    // Properties declared with MEMBER have no setter of their own, so this one connection is what
    // repaints the bar when QML writes them.
    connect(this, &BarreRive::changeDuDessin, this, [this] { update(); });
}

void BarreRive::barrePrise(double fraction)
{
    emit surPrise(fraction);
}

void BarreRive::barreVisee(double fraction)
{
    emit surVisee(fraction);
}

void BarreRive::barreLachee(double fraction)
{
    // The `tenue` property notifies through this signal, so bindings on it are refreshed before
    // the release handler runs.
    emit changeDuDessin();
    emit surLacher(fraction);
}

// The release of a gesture cancelled for good waits for the current event to end.
void BarreRive::apresLEvenement(std::function<void()> etape)
{
    // With the bar as context object, a step still queued when the bar is destroyed is dropped
    // instead of running on a dead item.
    QMetaObject::invokeMethod(this, std::move(etape), Qt::QueuedConnection);
}

double BarreRive::progressionMontree() const
{
    return std::clamp(m_progression, 0.0, 1.0);
}

bool BarreRive::barreMontee() const
{
    return window() != nullptr && isVisible() && m_interactive;
}

void BarreRive::setInteractive(bool v)
{
    if (v == m_interactive)
        return;
    m_interactive = v;
    // Without accepted buttons or hover, a bar that is not interactive lets these events go to the
    // items beneath it.
    setAcceptedMouseButtons(v ? Qt::LeftButton : Qt::NoButton);
    setAcceptHoverEvents(v);
    if (v)
        setCursor(QCursor(Qt::PointingHandCursor));
    else
        unsetCursor();
    emit changeDuDessin();
}

void BarreRive::setReperes(const ReperesBarre &r)
{
    if (r == m_reperes)
        return;
    m_reperes = r;
    emit changeDuDessin();
}

TraitDeLaBarre BarreRive::traits() const
{
    const CotesLecteur ici = CotesLecteur::de(this);
    // In salon the scale is the title size over 30, so a title of 45 gives 1.5; elsewhere it stays
    // 1.
    const double k = ici.salon ? ici.tailleTitreBande / 30.0 : 1.0;
    const CotesLecteur cotes = CotesLecteur::pour(m_vue, ici.salon, grandEcranPour(m_vue, ici.salon), k, 0);
    return traitDeLaBarre(CotesHabillage::de(cotes), m_chasse, m_visee, m_survol, m_interactive);
}

void BarreRive::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickPaintedItem::geometryChange(nouvelle, ancienne);
    const double l = nouvelle.width();
    // Gestures work in fractions of the width, so an empty or non-finite width is replaced by 1 to
    // keep the divisor positive.
    m_gestes.largeur = std::isfinite(l) && l > 0 ? l : 1;
}

void BarreRive::mousePressEvent(QMouseEvent *e)
{
    if (!m_interactive) {
        e->ignore();
        return;
    }
    m_glisse = false;
    m_xPresse = e->position().x();
    m_gestes.presse(m_xPresse);
    emit changeDuDessin();
    e->accept();
}

void BarreRive::mouseMoveEvent(QMouseEvent *e)
{
    const double x = e->position().x();
    if (!m_glisse) {
        // Below the platform's drag distance the press stays a tap. With a distance of 10, a press
        // at 100 is still a tap at 109 and becomes a drag at 110.
        if (std::abs(x - m_xPresse) < QGuiApplication::styleHints()->startDragDistance())
            return;
        // The tap becomes a drag: cancelled and taken again within this event,
        // so it does not release.
        m_glisse = true;
        m_gestes.annule();
        m_gestes.prendre(m_gestes.fraction(x));
    }
    m_gestes.glisse(x);
}

void BarreRive::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_glisse)
        m_gestes.finDuGlisse();
    else
        m_gestes.relache(e->position().x());
    m_glisse = false;
}

void BarreRive::mouseUngrabEvent()
{
    // The grab can be lost without a release event, so both the drag flag and the gesture are
    // ended here.
    m_glisse = false;
    m_gestes.annule();
}

void BarreRive::hoverEnterEvent(QHoverEvent *)
{
    m_survol = true;
    emit changeDuDessin();
}

void BarreRive::hoverLeaveEvent(QHoverEvent *)
{
    m_survol = false;
    emit changeDuDessin();
}

void BarreRive::paint(QPainter *p)
{
    const TraitDeLaBarre t = traits();
    const double W = width();
    const double y0 = (height() - t.trait) / 2;
    // Finiteness is tested first because std::clamp returns NaN unchanged, which would spoil the
    // rectangles below.
    const double prog = std::clamp(std::isfinite(m_progression) ? m_progression : 0.0, 0.0, 1.0);
    const double tamp = std::clamp(std::isfinite(m_tampon) ? m_tampon : 0.0, 0.0, 1.0);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->fillRect(QRectF(0, y0, W, t.trait), QColor::fromRgba(0x33F4F2F8));
    // Only the part buffered beyond the played one is drawn, and only from one pixel up. With W at
    // 1000, 0.4 played and 0.6 buffered, it starts at 400 and is 200 wide.
    if (t.bouton > 0 && (tamp - prog) * W >= 1)
        p->fillRect(QRectF(prog * W, y0, (tamp - prog) * W, t.trait), QColor::fromRgba(0x59F4F2F8));
    for (const auto &[x0, x1] : bandesDesReperes(m_reperes, W))
        p->fillRect(QRectF(x0, y0, x1 - x0, t.trait), QColor(255, 255, 255, qRound(0.42 * 255)));
    // Painted after the markers and fully opaque, so it hides those already played; moving it up
    // would let them show through.
    if (prog > 0)
        p->fillRect(QRectF(0, y0, prog * W, t.trait), QColor::fromRgba(0xFF9B7BFF));
    if (t.bouton > 0) {
        const QPointF centre(prog * W, y0 + t.trait / 2);
        p->setBrush(QColor::fromRgba(m_attente ? 0xFFFF6B6B : 0xFFF4F2F8));
        p->drawEllipse(centre, t.bouton / 2, t.bouton / 2);
        if (m_visee) {
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(QColor::fromRgba(0xFFBAA0FF), 2));
            // The ring clears the knob and its halo by 3: a knob of 16 with a halo of 4 gives a
            // radius of 8 + 4 + 3 = 15.
            const double r = t.bouton / 2 + t.halo + 3;
            p->drawEllipse(centre, r, r);
        }
    }
}

} // namespace quelso

#include "app/window_chrome.h"

namespace quelso {

ReglesDeLaRive::ReglesDeLaRive(QObject *parent)
    : QObject(parent)
{
}

namespace {

// Derives the metrics just as BarreRive::traits does, so the geometry given to QML matches the bar
// for the same view. Change both together.
CotesLecteur cotesDeLaVue(const QQuickItem *contexte, double largeur, double hauteur)
{
    const CotesLecteur ici = CotesLecteur::de(contexte);
    const double k = ici.salon ? ici.tailleTitreBande / 30.0 : 1.0;
    const QSizeF vue(largeur, hauteur);
    return CotesLecteur::pour(vue, ici.salon, grandEcranPour(vue, ici.salon), k, 0);
}

} // namespace

double ReglesDeLaRive::largeurDuPanneau(QQuickItem *contexte, double largeur, double hauteur, const MotDuPupitre &mot,
                                       double disponible) const
{
    // The qualified name picks the free function; unqualified, the lookup would stop at this
    // method.
    return quelso::largeurDuPanneau(cotesDeLaVue(contexte, largeur, hauteur), mot.pastille, disponible);
}

GeometrieDeLaRive ReglesDeLaRive::geometrie(QQuickItem *contexte, double largeur, double hauteur, int commandes,
                                            int commandesReservees, const QList<MotDuPupitre> &pastilles,
                                            const QList<MotDuPupitre> &planifies) const
{
    const CotesLecteur cotes = cotesDeLaVue(contexte, largeur, hauteur);
    return {GeometrieRive::de(cotes, MargesSures::de(contexte, cotes), TorvCoinFenetre::de(contexte), commandes,
                              commandesReservees, pastillesDe(pastilles), pastillesDe(planifies))};
}

FenetreDesVoisines ReglesDeLaRive::fenetreDesVoisines(int nombre, int courante, double largeur) const
{
    return quelso::fenetreDesVoisines(nombre, courante, largeur);
}

} // namespace quelso
