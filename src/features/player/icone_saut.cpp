#include "features/player/icone_saut.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace quelso {

QString libelleDuSaut(int secondes)
{
    if (secondes > 0)
        return QStringLiteral("+%1 s").arg(secondes);
    return QChar(0x2212) + QStringLiteral("%1 s").arg(std::abs(qint64(secondes)));
}

QString chiffresDuSaut(int n)
{
    return QString::number(std::abs(qint64(n)));
}

namespace {

QRectF cercle(QPointF centre, double rayon)
{
    return QRectF(centre.x() - rayon, centre.y() - rayon, 2 * rayon, 2 * rayon);
}

QPointF unitaire(QPointF v)
{
    const double l = std::hypot(v.x(), v.y());
    return l > 0 ? v / l : QPointF();
}

} // namespace

QPainterPath triangleArrondi(const std::array<QPointF, 3> &points, double r)
{
    QPainterPath chemin;
    for (std::size_t i = 0; i < 3; ++i) {
        const QPointF p = points[i];
        const QPointF u = unitaire(points[(i + 2) % 3] - p);
        const QPointF v = unitaire(points[(i + 1) % 3] - p);
        if (i == 0)
            chemin.moveTo(p + r * u);
        else
            chemin.lineTo(p + r * u);
        chemin.quadTo(p, p + r * v);
    }
    chemin.closeSubpath();
    return chemin;
}

QPainterPath cheminDeLaFleche(bool enAvant, double x)
{
    // Angles are measured clockwise on screen; Qt's arcs turn the other way.
    const double d = enAvant ? -1 : 1;
    const QPointF c(0.5 * x, 0.55 * x);
    const double r = 0.355 * x;
    const double h = 0.0425 * x;
    const double balayage = 4.97418836818384 * d * 180.0 / M_PI; // 285°
    const double depart = -90;
    const double fin = balayage - 90;
    const double finRad = fin * M_PI / 180.0;

    QPainterPath anneau;
    anneau.arcMoveTo(cercle(c, r + h), -depart);
    anneau.arcTo(cercle(c, r + h), -depart, -balayage);
    const QPointF bout = c + r * QPointF(std::cos(finRad), std::sin(finRad));
    anneau.arcTo(cercle(bout, h), -fin, -180 * d);
    anneau.arcTo(cercle(c, r - h), -fin, balayage);
    anneau.closeSubpath();

    const QPointF t(0.5 * x, 0.55 * x - r);
    const QPainterPath tete = triangleArrondi({t + QPointF(0, -0.16 * x), t + QPointF(-d * 0.19 * x, 0),
                                               t + QPointF(0, 0.16 * x)},
                                              0.03 * x);
    return anneau.united(tete);
}

void PeintreSaut::peindre(QPainter &peintre, QSizeF toile) const
{
    const double a = std::min(toile.width(), toile.height());
    if (!(a > 0))
        return;
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.translate((toile.width() - a) / 2, (toile.height() - a) / 2);
    peintre.fillPath(cheminDeLaFleche(enAvant, a), couleur);

    const QString texte = chiffres();
    const double echelle = std::min(1.0, 2.0 / std::max<qsizetype>(1, texte.size()));
    const double c = echelle * 0.38 * a;
    // Laid out at a fixed size and scaled, so that fractional sizes stay exact.
    constexpr double base = 100;
    QFont police(this->police);
    QStringList familles{this->police};
    familles << policesDeSecours;
    police.setFamilies(familles);
    police.setPixelSize(int(base));
    police.setWeight(QFont::DemiBold);
    const QFontMetricsF mesures(police);
    // Tabular figures: each digit in a cell of the widest digit's advance.
    double cellule = 0;
    for (char ch = '0'; ch <= '9'; ++ch)
        cellule = std::max(cellule, mesures.horizontalAdvance(QChar(ch)));
    const double largeur = cellule * texte.size() * c / base;
    peintre.translate(0.5 * a - largeur / 2, 0.55 * a + 0.35 * c);
    peintre.scale(c / base, c / base);
    peintre.setFont(police);
    peintre.setPen(couleur);
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const double w = mesures.horizontalAdvance(texte.at(i));
        peintre.drawText(QPointF(i * cellule + (cellule - w) / 2, 0), QString(texte.at(i)));
    }
    peintre.restore();
}

bool PeintreSaut::doitRepeindre(const PeintreSaut &ancien) const
{
    return pas != ancien.pas || enAvant != ancien.enAvant || couleur != ancien.couleur || police != ancien.police
           || policesDeSecours != ancien.policesDeSecours;
}

ToileDeSaut::ToileDeSaut(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ToileDeSaut::paint(QPainter *peintre)
{
    m_peintre.peindre(*peintre, size());
    ++m_peintures;
    emit peint();
}

void ToileDeSaut::remplacer(const PeintreSaut &nouveau)
{
    const bool repeindre = nouveau.doitRepeindre(m_peintre);
    m_peintre = nouveau;
    if (repeindre) {
        emit change();
        update();
    }
}

void ToileDeSaut::setPas(int v)
{
    PeintreSaut p = m_peintre;
    p.pas = v;
    remplacer(p);
}

void ToileDeSaut::setEnAvant(bool v)
{
    PeintreSaut p = m_peintre;
    p.enAvant = v;
    remplacer(p);
}

void ToileDeSaut::setCouleur(const QColor &v)
{
    PeintreSaut p = m_peintre;
    p.couleur = v;
    remplacer(p);
}

void ToileDeSaut::setPolice(const QString &v)
{
    PeintreSaut p = m_peintre;
    p.police = v;
    remplacer(p);
}

void ToileDeSaut::setPolicesDeSecours(const QStringList &v)
{
    PeintreSaut p = m_peintre;
    p.policesDeSecours = v;
    remplacer(p);
}

} // namespace quelso
