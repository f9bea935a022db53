/*
 * Draws the picture zone in layers: background, outgoing picture, current picture, then veils.
 * PeintreDuHeros holds keys, the fade and the geometry; at each paint scene() looks the keys up in
 * VisuelsDuHeros and hands the gathered values to peindreLeHeros(), which knows no item. A setter
 * given a new value ends with update(), and so does the change signal of the visuals, so a picture
 * that arrives late needs no new key.
 */
#include "widgets/heros_peintre.h"

#include "widgets/heros_visuels.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>

namespace quelso {

double fonduAdouci(double t)
{
    // The usual ease-in-out: a cubic from (0.42, 0) to (0.58, 1).
    static const QEasingCurve courbe = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    // The curve is symmetric, so 0.5 stays 0.5; values outside 0 to 1 are held at the ends.
    return courbe.valueForProgress(std::clamp(t, 0.0, 1.0));
}

namespace {

QGradientStops arrets(const QList<ArretDeDegrade> &liste)
{
    QGradientStops s;
    // QGradient accepts positions from 0 to 1 only.
    for (const auto &a : liste)
        s << QGradientStop(std::clamp(a.position, 0.0, 1.0), a.couleur);
    return s;
}

void visuel(QPainter &p, const QRectF &zone, double ratio, const QImage &image, double opacite)
{
    // The destination may reach past the zone, since the picture covers it; the clip set by the
    // caller cuts the surplus.
    const QRectF dest = rectDuVisuel(zone, QSizeF(image.size()));
    // Linear filtering either way: a picture with the pixels it needs is
    // drawn near 1:1, an upscaled one gains nothing from mipmaps.
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    Q_UNUSED(ratio);
    p.setOpacity(opacite);
    p.drawImage(dest, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
    // The opacity belongs to the painter and would otherwise weaken the veils or the next picture.
    p.setOpacity(1);
}

} // namespace

void peindreLeHeros(QPainter &p, const SceneDuHeros &s)
{
    const GeometrieDuHeros &g = s.geometrie;
    const QRectF zone = g.zoneDuVisuel(s.debord);
    const bool carte = g.zoneDeLaCarte.has_value();
    const double k = g.echelle;
    // Two nested saves: this one holds the zone's clip through to the veils, the inner one a
    // tighter clip for the pictures alone.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (carte) {
        QPainterPath arrondi;
        arrondi.addRoundedRect(zone, 22 * k, 22 * k);
        p.setClipPath(arrondi, Qt::IntersectClip);
        p.fillRect(zone, QColor::fromRgba(fondDeLaCarte));
    } else {
        p.setClipRect(zone, Qt::IntersectClip);
        p.fillRect(zone, QColor::fromRgba(fondDeLaPage));
    }

    const QImage &A = s.courante, &P = s.precedente;
    const double t = fonduAdouci(s.fondu);
    // Copies of one QImage share their cacheKey, so two keys showing the same picture do not fade.
    // While the current picture is missing its key differs, and the outgoing one stays drawn as
    // long as t < 1.
    const bool enFondu = !P.isNull() && t < 1 && A.cacheKey() != P.cacheKey();
    p.save();
    // The wide veil is opaque from 0.94 of the height, so picture rows below that would be covered
    // anyway.
    p.setClipRect(carte ? zone : QRectF(zone.topLeft(), QSizeF(zone.width(), 0.94 * zone.height())), Qt::IntersectClip);
    // The outgoing picture stays at full opacity under the current one. Fading both would let the
    // background through: at t = 0.5 it would make up a quarter of the mix.
    if (enFondu)
        visuel(p, zone, s.ratio, P, 1);
    if (!A.isNull())
        visuel(p, zone, s.ratio, A, enFondu ? t : 1);
    p.restore();

    double o;
    // The shade moves with the same t as the pictures, so it does not jump: from 0.62 to 0.76 it
    // is 0.69 at the middle. With one brightness known, that one serves alone; with none, the
    // default of ombreDesTextes().
    if (enFondu && s.clarteCourante && s.clartePrecedente) {
        const double op = ombreDesTextes(s.clartePrecedente);
        o = op + (ombreDesTextes(s.clarteCourante) - op) * t;
    } else {
        o = ombreDesTextes(s.clarteCourante ? s.clarteCourante : s.clartePrecedente);
    }

    QLinearGradient vertical(QPointF(zone.center().x(), zone.top()), QPointF(zone.center().x(), zone.bottom()));
    if (carte) {
        // The veil takes a fraction of the zone: 196 pixels in a card 392 high give 0.5.
        vertical.setStops(arrets(voileDeLaCarte(196 * k / zone.height(), o)));
        p.fillRect(zone, vertical);
    } else {
        // The darkening reaches 1.4 times the bar and its bleed: a bar of 56 over a zone of 624
        // gives about 0.126. The upper bound keeps this stop above the fixed one at 0.42.
        const double haut = std::clamp((g.haut + s.debord.top()) * 1.4 / zone.height(), 0.05, 0.4);
        vertical.setStops(arrets(voileDuHerosLarge(haut, o)));
        p.fillRect(zone, vertical);
        // The shade behind the text column.
        const double gauche = zone.left();
        const double droite = g.marge + g.largeurDuTexte + 240 * k;
        // The stops below are divided by this width, so it must be positive. The shade is full
        // over 55 % of the text column, 0.55 of that at its right edge, and gone 240k further on.
        if (droite > gauche) {
            const double l = droite - gauche;
            QLinearGradient ombre(QPointF(gauche, 0), QPointF(droite, 0));
            auto fond = [](double a) {
                QColor c = QColor::fromRgba(fondDeLaPage);
                c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
                return c;
            };
            ombre.setStops({{0, fond(o)},
                            {std::clamp((g.marge + 0.55 * g.largeurDuTexte - gauche) / l, 0.0, 1.0), fond(o)},
                            {std::clamp((g.marge + g.largeurDuTexte - gauche) / l, 0.0, 1.0), fond(0.55 * o)},
                            {1, fond(0)}});
            p.fillRect(QRectF(QPointF(gauche, zone.top()), QPointF(droite, zone.bottom())), ombre);
        }
    }
    p.restore();
}

PeintreDuHeros::PeintreDuHeros(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    setAntialiasing(true);
    // The card's rounded corners leave pixels unpainted, so the item must not be treated as
    // opaque.
    setOpaquePainting(false);
}

void PeintreDuHeros::setVisuels(VisuelsDuHeros *visuels)
{
    if (visuels == m_visuels)
        return;
    // Without this, the former source would go on triggering repaints. The source is not owned:
    // m_visuels is a QPointer and turns null if it is destroyed.
    disconnect(m_lien);
    m_visuels = visuels;
    if (visuels)
        m_lien = connect(visuels, &VisuelsDuHeros::change, this, [this] { update(); });
    update();
}

void PeintreDuHeros::setCleCourante(const QString &cle)
{
    if (cle == m_courante)
        return;
    m_courante = cle;
    emit clesChange();
    update();
}

void PeintreDuHeros::setClePrecedente(const QString &cle)
{
    if (cle == m_precedente)
        return;
    m_precedente = cle;
    emit clesChange();
    update();
}

void PeintreDuHeros::setFondu(double fondu)
{
    if (fondu == m_fondu)
        return;
    m_fondu = fondu;
    emit fonduChange();
    update();
}

void PeintreDuHeros::setGeometrie(const GeometrieDuHeros &geometrie, const QMarginsF &debord)
{
    // operator== covers five fields of the geometry only, so the bleed and the card zone are
    // compared apart.
    if (geometrie == m_geometrie && debord == m_debord && geometrie.zoneDeLaCarte == m_geometrie.zoneDeLaCarte)
        return;
    m_geometrie = geometrie;
    m_debord = debord;
    // zone() reads both fields, so they must be stored before the implicit size is taken from it.
    const QRectF z = zone();
    setImplicitSize(z.width(), z.height());
    emit geometrieChange();
    update();
}

void PeintreDuHeros::poserGeometrie(double k, double hauteurDisponible, double largeur, double marge, double haut)
{
    // The bleed given earlier to setGeometrie() is kept.
    setGeometrie(GeometrieDuHeros::de(k, hauteurDisponible, largeur, marge, haut), m_debord);
}

SceneDuHeros PeintreDuHeros::scene() const
{
    SceneDuHeros s;
    s.geometrie = m_geometrie;
    s.debord = m_debord;
    // The item has no window until it joins a scene.
    s.ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    s.fondu = m_fondu;
    if (m_visuels) {
        // An empty key becomes "no key", for which the visuals return a null image and no
        // brightness.
        const auto cle = [](const QString &c) { return c.isEmpty() ? std::nullopt : std::optional<QString>(c); };
        s.courante = m_visuels->image(cle(m_courante));
        s.precedente = m_visuels->image(cle(m_precedente));
        s.clarteCourante = m_visuels->clarte(cle(m_courante));
        s.clartePrecedente = m_visuels->clarte(cle(m_precedente));
    }
    return s;
}

// Shifts the painter by the zone's corner, (m, T) for a card or minus the bleed for the wide
// shape, then paints a fresh snapshot of the state.
void PeintreDuHeros::paint(QPainter *peintre)
{
    // The item lies over the zone: the banner's coordinates start at its corner.
    peintre->translate(-zone().topLeft());
    peindreLeHeros(*peintre, scene());
}

} // namespace quelso
