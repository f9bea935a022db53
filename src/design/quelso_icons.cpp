/*
 * Turns SVG text into tinted icons. dessin wraps each set of shapes in a common root, the
 * resulting strings reach QML through the QuelsoIcons singleton, and both ways of drawing,
 * rendreIcone into an image and QuelsoIcon::paint into a scene item, end in peindre. There the
 * white drawing is rendered first and then recoloured in place, so the surface has to be
 * transparent beforehand.
 */
#include "design/quelso_icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace quelso {
namespace {

QString dessin(const char *formes)
{
    // Every drawing shares its root: a 24-unit box, white round strokes, no fill.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
                          "stroke=\"#FFFFFF\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
                          "stroke-linejoin=\"round\">")
           + QString::fromLatin1(formes) + QStringLiteral("</svg>");
}

} // namespace

namespace Icones {

const QString iconeAccueil = dessin(R"(<path d="M3.5 10.6 12 3.4l8.5 7.2"/>)"
                                    R"(<path d="M5.5 9.2V19a1.6 1.6 0 0 0 1.6 1.6h9.8A1.6 1.6 0 0 0 18.5 19V9.2"/>)"
                                    R"(<path d="M9.8 20.4v-5.2a1.2 1.2 0 0 1 1.2-1.2h2a1.2 1.2 0 0 1 1.2 1.2v5.2"/>)");

// The dot sets its own fill and drops the stroke, overriding the root's fill of none, so it comes
// out solid.
const QString iconeDirect = dessin(R"(<circle cx="12" cy="11.5" r="1.9" fill="#FFFFFF" stroke="none"/>)"
                                   R"(<path d="M12 13.4V21"/>)"
                                   R"(<path d="M8.4 8a5.1 5.1 0 0 0 0 7"/>)"
                                   R"(<path d="M15.6 8a5.1 5.1 0 0 1 0 7"/>)"
                                   R"(<path d="M5.6 5.4a9 9 0 0 0 0 12.2"/>)"
                                   R"(<path d="M18.4 5.4a9 9 0 0 1 0 12.2"/>)");

const QString iconeGuide = dessin(R"(<rect x="3.2" y="4.6" width="17.6" height="15.6" rx="2.4"/>)"
                                  R"(<path d="M3.2 9.4h17.6"/>)"
                                  R"(<path d="M9 9.4v10.8"/>)"
                                  R"(<path d="M9 13.2h11.8M9 16.9h11.8" stroke-opacity="0.55"/>)");

const QString iconeFilms = dessin(R"(<rect x="3.2" y="8.2" width="17.6" height="12" rx="2.2"/>)"
                                  R"(<path d="M3.6 8 19.9 3.9a1.4 1.4 0 0 1 1.7 1l.5 2.1"/>)"
                                  R"(<path d="m7.6 7 2.5-3.4M12.6 5.8l2.5-3.4" stroke-opacity="0.8"/>)"
                                  R"(<path d="M3.2 12.4h17.6" stroke-opacity="0.55"/>)");

const QString iconeSeries = dessin(R"(<rect x="3.2" y="6.4" width="17.6" height="12.4" rx="2.4"/>)"
                                   R"(<path d="m8.6 2.6 3.4 3.6 3.4-3.6"/>)"
                                   R"(<path d="M8.8 22h6.4"/>)");

const QString iconeRecherche = dessin(R"(<circle cx="11" cy="10.8" r="6.4"/>)"
                                      R"(<path d="m15.8 15.6 4.7 4.7"/>)");

const QString iconeReglages = dessin(R"(<path d="M4 7.2h9.2M17.6 7.2H20"/>)"
                                     R"(<circle cx="15.4" cy="7.2" r="2.1"/>)"
                                     R"(<path d="M4 16.8h2.2M10.6 16.8H20"/>)"
                                     R"(<circle cx="8.4" cy="16.8" r="2.1"/>)");

const QString iconeCloche = dessin(
    R"(<path d="M12 4.2a5.6 5.6 0 0 0-5.6 5.6c0 4.2-1.6 5.6-2.4 6.6h16c-.8-1-2.4-2.4-2.4-6.6A5.6 5.6 0 0 0 12 4.2Z"/>)"
    R"(<path d="M10 19.6a2.1 2.1 0 0 0 4 0"/>)");

const QString iconeRetour = dessin(R"(<path d="M19.4 12H5"/>)"
                                   R"(<path d="m11 5.8-6.2 6.2 6.2 6.2"/>)");

QStringList toutes()
{
    // A drawing added above is absent from this list until it is added here too.
    return {iconeAccueil, iconeDirect, iconeGuide, iconeFilms, iconeSeries,
            iconeRecherche, iconeReglages, iconeCloche, iconeRetour};
}

} // namespace Icones

namespace {

void peindre(QPainter *peintre, const QString &svg, const QRectF &carre, const QColor &couleur)
{
    // The text goes in as bytes because QSvgRenderer takes a QString for a file name.
    QSvgRenderer rendu(svg.toUtf8());
    // Text that does not parse leaves the surface untouched, so rendreIcone then returns a
    // transparent image.
    if (!rendu.isValid())
        return;
    rendu.render(peintre, carre);
    // Source-in: the tint replaces the colour and keeps each pixel's coverage.
    peintre->setCompositionMode(QPainter::CompositionMode_SourceIn);
    // A line drawn at opacity 0.55 and tinted with a colour of alpha 0.5 ends at alpha 0.275;
    // transparent pixels stay transparent.
    peintre->fillRect(carre, couleur);
    // The painter belongs to the caller, so the default mode is put back for what it draws next.
    peintre->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace

QImage rendreIcone(const QString &svg, int cote, const QColor &couleur)
{
    QImage image(cote, cote, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and source-in would tint whatever they contain.
    image.fill(Qt::transparent);
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    peindre(&peintre, svg, QRectF(0, 0, cote, cote), couleur);
    return image;
}

QuelsoIcons::QuelsoIcons(QObject *parent)
    : QObject(parent)
{
}

QuelsoIcon::QuelsoIcon(QQuickItem *parent)
    : ElementTeinte(parent)
{
    setImplicitSize(m_taille, m_taille);
}

void QuelsoIcon::setTaille(double taille)
{
    // Resized before poser, so handlers of change already see the new implicit size.
    setImplicitSize(taille, taille);
    poser(m_taille, taille);
}

void QuelsoIcon::paint(QPainter *peintre)
{
    if (m_svg.isEmpty())
        return;
    peintre->setRenderHint(QPainter::Antialiasing);
    // The largest centred square: an item of 40 by 24 draws at x 8, y 0 with a side of 24.
    const double cote = std::min(width(), height());
    const QRectF carre((width() - cote) / 2, (height() - cote) / 2, cote, cote);
    peindre(peintre, m_svg, carre, couleur());
}

} // namespace quelso
