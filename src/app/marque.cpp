/*
 * Builds the glyph by clipping bands and a rectangle to a triangle, then fills the shapes back to
 * front. They depend on the size alone, so pieces() keeps them in a process-wide memo that
 * peindre() draws from. The spinner has no memo: its arc is worked out from the phase at each
 * paint. The two items hold one value each, ask for a repaint when it changes and hand their own
 * size to the painters.
 */
#include "app/marque.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace quelso {

namespace {

const QColor violet(0xFF9B7BFF);
const QColor violetClair(0xFFBAA0FF);
const QColor violetSombre(0xFF513EA4);
const QColor nuit(0xFF0B0A0F);

// Blends channel by channel, t = 0 giving `de` and t = 1 `vers`. Half way from violet to
// violetSombre, red goes from 155 to 81 and gives 118.
QColor melange(const QColor &de, const QColor &vers, double t)
{
    auto canal = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(canal(de.red(), vers.red()), canal(de.green(), vers.green()), canal(de.blue(), vers.blue()),
                  canal(de.alpha(), vers.alpha()));
}

// A band along the edge from `de` to `vers`, on the side of `centre`, `f` × s
// thick, overshooting both ends by 0.3 × s.
QPainterPath bande(QPointF de, QPointF vers, double f, double s, QPointF centre)
{
    const QPointF d = vers - de;
    const double longueur = std::hypot(d.x(), d.y());
    // Two ends at the same point have no direction; the horizontal one avoids a division by zero.
    const QPointF u = longueur > 0 ? d / longueur : QPointF(1, 0);
    QPointF n(-u.y(), u.x());
    const QPointF versCentre = centre - de;
    // The normal must point inwards. For the left edge in a 100 × 100 area it starts as (-0.89,
    // -0.45); its product with the vector to the centre, (0, 45), is negative, so it is flipped to
    // (0.89, 0.45).
    if (n.x() * versCentre.x() + n.y() * versCentre.y() < 0)
        n = -n;
    const QPointF t = n * (f * s);
    const QPointF e = u * (0.3 * s);
    // The outer side is set a little outside the edge: only the part inside
    // the triangle is kept, and an outer side lying exactly on the triangle's
    // edge can make the toolkit's path intersection come out empty.
    const QPointF dehors = n * (-0.01 * s);
    QPainterPath p;
    p.moveTo(de - e + dehors);
    p.lineTo(vers + e + dehors);
    p.lineTo(vers + e + t);
    p.lineTo(de - e + t);
    p.closeSubpath();
    return p;
}

struct Memo
{
    // Keyed by the exact width and height. Insertions in a std::map leave references to its other
    // entries valid, which lets pieces() return one.
    std::map<std::pair<double, double>, PiecesMarque> pieces;
    int constructions = 0;
};

Memo &memo()
{
    static Memo m;
    return m;
}

} // namespace

PiecesMarque::PiecesMarque(QSizeF taille)
{
    // In a 100 × 100 area the corners are (50, 5), (4.5, 95) and (95.5, 95), the ribbons are 15
    // thick and the crossbar runs from y = 64 to y = 79.
    const double w = taille.width();
    const double h = taille.height();
    const double s = std::min(w, h);
    const QPointF a(0.5 * w, 0.05 * h);
    const QPointF l(0.045 * w, 0.95 * h);
    const QPointF r(0.955 * w, 0.95 * h);
    const QPointF c(0.5 * w, 0.5 * h);

    silhouette.moveTo(a);
    silhouette.lineTo(r);
    silhouette.lineTo(l);
    silhouette.closeSubpath();

    rubanGauche = silhouette.intersected(bande(a, l, 0.15, s, c));
    rubanDroit = silhouette.intersected(bande(a, r, 0.15, s, c));
    // This band is 0.18 × s thick against 0.15 for the right ribbon, so once that ribbon is
    // painted over it a strip 0.03 × s thick stays visible on the left ribbon.
    aretePli = rubanGauche.intersected(bande(a, r, 0.18, s, c));
    QPainterPath rectangle;
    rectangle.addRect(QRectF(QPointF(0, 0.64 * h), QPointF(w, 0.79 * h)));
    barre = silhouette.intersected(rectangle);
}

const PiecesMarque &PeintreLettre::pieces(QSizeF taille)
{
    Memo &m = memo();
    const auto cle = std::make_pair(taille.width(), taille.height());
    auto it = m.pieces.find(cle);
    if (it == m.pieces.end()) {
        it = m.pieces.emplace(cle, PiecesMarque(taille)).first;
        ++m.constructions;
    }
    return it->second;
}

int PeintreLettre::constructions()
{
    return memo().constructions;
}

void PeintreLettre::peindre(QPainter &peintre, QSizeF taille)
{
    // Also keeps empty sizes out of the memo.
    if (taille.isEmpty())
        return;
    const PiecesMarque &p = pieces(taille);
    auto degrade = [&](const QColor &haut, const QColor &bas) {
        // The gradient spans the whole area, not the piece, so pieces at the same height are
        // equally far along their own gradients.
        QLinearGradient g(0, 0, 0, taille.height());
        g.setColorAt(0, haut);
        g.setColorAt(1, bas);
        return QBrush(g);
    };
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(Qt::NoPen);
    // The order matters: the left ribbon covers the crossbar, the fold darkens the left ribbon,
    // and the right ribbon covers most of the fold.
    peintre.fillPath(p.barre, degrade(violet, melange(violet, violetSombre, 0.5)));
    peintre.fillPath(p.rubanGauche, degrade(violetClair, violet));
    peintre.fillPath(p.aretePli, melange(violetSombre, nuit, 0.7));
    peintre.fillPath(p.rubanDroit, degrade(violet, violetSombre));
    peintre.restore();
}

void peindreRoue(QPainter &peintre, QSizeF taille, double phase)
{
    const double s = std::min(taille.width(), taille.height());
    if (s <= 0)
        return;
    constexpr double balayage = 1.45 * std::numbers::pi; // 261°
    // Angles below are clockwise on screen from three o'clock; the toolkit's
    // arcs and conical gradients turn the other way, hence the negated angles
    // and the gradient's stops read backwards from its start.
    const double debut = phase * 2 * std::numbers::pi - std::numbers::pi / 2;
    const double debutDegres = debut * 180 / std::numbers::pi;
    const QPointF centre(taille.width() / 2, taille.height() / 2);
    const double rayon = 0.355 * s;

    QConicalGradient g(centre, -debutDegres);
    // 261° of 360° is 0.725. Read backwards, the tail sits at stop 1, the middle of the arc at
    // 0.6375 and the head at 0.275; the stops below that fall in the open part of the circle.
    const double part = balayage / (2 * std::numbers::pi);
    g.setColorAt(0, QColor(0xFFF4F2F8));
    g.setColorAt(1 - part, QColor(0xFFF4F2F8));
    g.setColorAt(1 - part / 2, QColor(0xFFA9A3B8));
    g.setColorAt(1, QColor(0xFF8C8699));

    QPen stylo(QBrush(g), 0.115 * s, Qt::SolidLine, Qt::RoundCap);
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(stylo);
    peintre.setBrush(Qt::NoBrush);
    const QRectF cercle(centre.x() - rayon, centre.y() - rayon, 2 * rayon, 2 * rayon);
    // drawArc counts in sixteenths of a degree, counterclockwise. At phase 0 the start is 1440,
    // twelve o'clock, and the span is -4176.
    peintre.drawArc(cercle, static_cast<int>(std::lround(-debutDegres * 16)),
                    -static_cast<int>(std::lround(balayage * 180 / std::numbers::pi * 16)));
    peintre.restore();
}

int ecartDeMarque(bool vertical, double coteDuSigle, double tailleDuMot)
{
    return static_cast<int>(std::round(vertical ? 0.36 * coteDuSigle : 0.6 * tailleDuMot));
}

TorvBrandMark::TorvBrandMark(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TorvBrandMark::setCote(double cote)
{
    if (m_cote == cote)
        return;
    m_cote = cote;
    setImplicitSize(cote, cote);
    emit coteChange();
    update();
}

// Draws in the actual size: a width or height set in QML wins over the implicit size that `cote`
// gives.
void TorvBrandMark::paint(QPainter *peintre)
{
    PeintreLettre::peindre(*peintre, size());
}

PeintreRoueElement::PeintreRoueElement(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PeintreRoueElement::setPhase(double phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChange();
    update();
}

void PeintreRoueElement::paint(QPainter *peintre)
{
    peindreRoue(*peintre, size(), m_phase);
}

} // namespace quelso
