/*
 * Draws one line of text as a stroked glyph path, laid out from font metrics. The setters ignore
 * an unchanged value and otherwise emit the one shared signal, which the constructor ties to a new
 * implicit size and a repaint; paint then works out the line afresh from the fields.
 */
#include "features/player/contour_de_texte.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace quelso {

ContourDeTexte::ContourDeTexte(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ContourDeTexte::change, this, [this] {
        majTailleImplicite();
        update();
    });
    // Elision and alignment depend on the width, so it calls for a repaint; the implicit size
    // comes from the full text and the font alone, and stays.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
}

void ContourDeTexte::majTailleImplicite()
{
    const QFontMetricsF m(m_police);
    setImplicitWidth(m.horizontalAdvance(m_texte));
    setImplicitHeight(m.height() * m_hauteurDeLigne);
}

void ContourDeTexte::paint(QPainter *peintre)
{
    // A zero-width QPen would still draw a one-pixel line, so no stroke has to mean no drawing.
    if (m_texte.isEmpty() || m_trait <= 0)
        return;
    const QFontMetricsF m(m_police);
    const QString ligne = m_elision ? m.elidedText(m_texte, Qt::ElideRight, width()) : m_texte;
    // Measured after the cut, so that centring and right alignment place the shortened line.
    const double largeur = m.horizontalAdvance(ligne);
    double x = 0;
    if (m_alignement & Qt::AlignHCenter)
        x = (width() - largeur) / 2;
    else if (m_alignement & Qt::AlignRight)
        x = width() - largeur;
    // Centred in the item's height as a one-line Text of the same line height.
    // The line box is centred in the item; the glyphs are centred in the line box.
    const double y = height() / 2 - m.height() / 2 + m.ascent();
    // addText takes the baseline, hence the ascent in y: an item 30 high with a font 20 high and
    // an ascent of 16 gives 15 − 10 + 16 = 21. The stroke straddles the glyph edge, so half its
    // width falls inside the letters.
    QPainterPath chemin;
    chemin.addText(QPointF(x, y), m_police, ligne);
    QPen trait(m_couleur, m_trait, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    peintre->setRenderHint(QPainter::Antialiasing);
    peintre->strokePath(chemin, trait);
}

void ContourDeTexte::setTexte(const QString &v)
{
    if (m_texte == v)
        return;
    m_texte = v;
    emit change();
}

void ContourDeTexte::setPolice(const QFont &v)
{
    if (m_police == v)
        return;
    m_police = v;
    emit change();
}

void ContourDeTexte::setLargeurDuTrait(double v)
{
    if (m_trait == v)
        return;
    m_trait = v;
    emit change();
}

void ContourDeTexte::setCouleur(const QColor &v)
{
    if (m_couleur == v)
        return;
    m_couleur = v;
    emit change();
}

void ContourDeTexte::setAlignement(int v)
{
    if (m_alignement == v)
        return;
    m_alignement = v;
    emit change();
}

void ContourDeTexte::setElision(bool v)
{
    if (m_elision == v)
        return;
    m_elision = v;
    emit change();
}

void ContourDeTexte::setHauteurDeLigne(double v)
{
    if (m_hauteurDeLigne == v)
        return;
    m_hauteurDeLigne = v;
    emit change();
}

} // namespace quelso
