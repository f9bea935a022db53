/*
 * Draws the queue's progress marks as centred dots or as side-by-side threads, from the properties
 * held by their common base. Both read the clamped progress and the same fill colour, and draw the
 * track first so that the fill lies on it.
 */
#include "widgets/heros_file.h"

#include <QPainter>

#include <algorithm>

namespace quelso {

QColor couleurDuProgres(bool pause)
{
    return QColor::fromRgba(pause ? progresEnPause : progresEnCours);
}

double debutDesPoints(double largeurBoite, int nombre, double s)
{
    // An entry takes 8 plus a gap of 6; the current one adds 10 and the last gap goes, hence 14n +
    // 4. Five dots at s = 1 span 74, so a box of 140 starts them at 33.
    return (largeurBoite - (14.0 * nombre + 4) * s) / 2;
}

PeintreDeLaFile::PeintreDeLaFile(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

double PeintreDeLaFile::p() const
{
    // The property keeps the raw value; bounding it here stops a fill from outgrowing its track.
    return std::clamp(m_progression, 0.0, 1.0);
}

void PeintreDesPoints::paint(QPainter *peintre)
{
    ++m_peintures;
    const double s = m_echelle;
    const double h = height();
    peintre->setRenderHint(QPainter::Antialiasing, true);
    peintre->setPen(Qt::NoPen);
    double x = debutDesPoints(width(), m_nombre, s);
    for (int i = 0; i < m_nombre; ++i) {
        const double l = (i == m_index ? 18 : 8) * s;
        const QRectF barre(x, h / 2 - s, l, 2 * s);
        peintre->setBrush(QColor::fromRgba(pisteDesPoints));
        peintre->drawRoundedRect(barre, s, s);
        if (i == m_index && p() > 0) {
            peintre->setBrush(couleurDuProgres(m_pause));
            peintre->drawRoundedRect(QRectF(x, barre.y(), p() * 18 * s, 2 * s), s, s);
        }
        x += l + 6 * s;
    }
}

void PeintreDesFils::paint(QPainter *peintre)
{
    ++m_peintures;
    const double h = height();
    const double ecart = 10 * m_echelle;
    peintre->setRenderHint(QPainter::Antialiasing, true);
    peintre->setPen(Qt::NoPen);
    for (int i = 0; i < m_nombre; ++i) {
        const double x = i * (m_t + ecart);
        // fromRgba keeps the track's alpha of 0x2E, which the plain QColor(QRgb) constructor would
        // drop.
        peintre->setBrush(QColor::fromRgba(pisteDesFils));
        peintre->drawRoundedRect(QRectF(x, 0, m_t, h), h / 2, h / 2);
        if (i == m_index && p() > 0) {
            peintre->setBrush(couleurDuProgres(m_pause));
            peintre->drawRoundedRect(QRectF(x, 0, p() * m_t, h), h / 2, h / 2);
        }
    }
}

} // namespace quelso
