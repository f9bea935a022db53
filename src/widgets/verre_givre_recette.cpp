/*
 * Computes the look of a dark glass panel as plain data, and can paint that data with QPainter.
 * Two independent helpers describe the backdrop: a blur sigma with a colour matrix, and a frost
 * image made by blurring a small picture and capping its luminance. For a panel, the rectangle,
 * material, opacity and frost placement first become a set of layers with colours and geometry
 * resolved; replaying them then needs only that set and the frost image. No state is kept between
 * calls. The live blur itself is not painted here: for that material the layers hold just the
 * veil, reflection and border.
 */
#include "widgets/verre_givre_recette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quelso {
namespace {

// A NaN passes through the clamp unchanged, so callers must test the result in a way that also
// rejects NaN.
double borne01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

QColor foisOpacite(QRgb couleur, double o)
{
    QColor c = QColor::fromRgba(couleur);
    c.setAlphaF(c.alphaF() * o);
    return c;
}

// The sRGB transfer curve, for values in 0..1: a straight segment near black, a power curve above.
// versSrgb is its inverse.
double versLineaire(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double versSrgb(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

} // namespace

// Source-over compositing solved for a single colour. The alpha is 0.12 + 0.88x, so x = 0.18 gives
// 0.2784 and x = 0.84 gives 0.8592. Dividing by it turns the premultiplied sum back into a
// straight colour; for x in 0..1 it is at least 0.12, so the division is sound.
QColor voileDuVerre(double x)
{
    const QColor teinte = QColor::fromRgba(teinteDuVerre);
    const double a = 1 - (1 - x) * 0.88;
    auto composante = [&](double t) { return std::clamp((t * x * 0.88 + 0.12) / a, 0.0, 1.0); };
    return QColor::fromRgbF(float(composante(teinte.redF())), float(composante(teinte.greenF())),
                            float(composante(teinte.blueF())), float(std::clamp(a, 0.0, 1.0)));
}

FiltreDuFlou filtreDuFlou()
{
    // A fifth of the brightness times a saturation of 0.45 / 0.19 on the
    // luminance weights, and the blacks lifted by 17.
    constexpr double echelle = 0.19;
    // Each colour row sums to 0.19, because the weights add up to 1 and the saturation terms
    // cancel on greys. White therefore becomes 255 × 0.19 + 17 = 65.45 on all three channels.
    // Off-diagonal terms are negative: pure green gives a red of about -30, so whoever applies the
    // matrix must clamp.
    constexpr double s = 0.45 / 0.19;
    constexpr double poids[3] = {0.2126, 0.7152, 0.0722};
    FiltreDuFlou filtre;
    for (int ligne = 0; ligne < 3; ++ligne) {
        for (int col = 0; col < 3; ++col)
            filtre.matrice[ligne * 5 + col] = echelle * (poids[col] * (1 - s) + (ligne == col ? s : 0));
        filtre.matrice[ligne * 5 + 3] = 0;
        filtre.matrice[ligne * 5 + 4] = 17;
    }
    // Row 3, column 3: alpha goes through unchanged, the rest of that row staying zero.
    filtre.matrice[18] = 1;
    return filtre;
}

// A separable Gaussian: a horizontal pass into a buffer of doubles, then a vertical pass that also
// caps the luminance and writes bytes. Sigma is counted in pixels of the picture, so the same
// picture at a larger size looks less blurred. Input alpha is ignored.
std::vector<unsigned char> fabriquerGivre(const unsigned char *pixels, std::size_t octets, int largeur, int hauteur)
{
    if (!pixels || largeur <= 0 || hauteur <= 0)
        return {};
    const std::size_t w = std::size_t(largeur), h = std::size_t(hauteur);
    // Dividing the byte count instead of multiplying the sides keeps a huge size from overflowing
    // and slipping past the check.
    if (octets / 4 / w < h)
        return {};

    constexpr double sigma = 4;
    constexpr int rayon = 12; // ceil(3 × sigma)
    std::array<double, 2 * rayon + 1> noyau{};
    double somme = 0;
    for (int x = -rayon; x <= rayon; ++x)
        somme += noyau[std::size_t(x + rayon)] = std::exp(-double(x * x) / (2 * sigma * sigma));
    for (double &p : noyau)
        p /= somme;

    // Horizontal pass, columns clamped: edges repeat their pixels.
    std::vector<double> tampon(w * h * 3);
    for (std::size_t y = 0; y < h; ++y) {
        const unsigned char *ligne = pixels + y * w * 4;
        double *sortie = tampon.data() + y * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
            double r = 0, g = 0, b = 0;
            for (int k = -rayon; k <= rayon; ++k) {
                const long c = std::clamp<long>(long(x) + k, 0, long(w) - 1);
                const double p = noyau[std::size_t(k + rayon)];
                const unsigned char *px = ligne + std::size_t(c) * 4;
                r += px[0] * p;
                g += px[1] * p;
                b += px[2] * p;
            }
            // Kept unrounded, so that only the final write rounds.
            sortie[x * 3] = r;
            sortie[x * 3 + 1] = g;
            sortie[x * 3 + 2] = b;
        }
    }

    std::vector<unsigned char> givre(w * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            double rgb[3] = {0, 0, 0};
            for (int k = -rayon; k <= rayon; ++k) {
                // Rows are clamped as the columns were: at the top row, 13 of the 25 weights fall
                // on row 0.
                const long l = std::clamp<long>(long(y) + k, 0, long(h) - 1);
                const double p = noyau[std::size_t(k + rayon)];
                const double *v = tampon.data() + (std::size_t(l) * w + x) * 3;
                rgb[0] += v[0] * p;
                rgb[1] += v[1] * p;
                rgb[2] += v[2] * p;
            }
            // Cap the luminance in linear light so that no frost is brighter than 0.056.
            for (double &c : rgb)
                c = versLineaire(std::clamp(c / 255, 0.0, 1.0));
            // The blur averaged encoded values; luminance is only a weighted sum in linear light,
            // hence the conversion first. Scaling the three channels by one factor keeps their
            // ratios, and so the hue. A white picture has luminance 1, is scaled to 0.056 and
            // comes out as 67 on each channel.
            const double lum = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
            if (lum > 0.056)
                for (double &c : rgb)
                    c *= 0.056 / lum;
            unsigned char *px = givre.data() + (y * w + x) * 4;
            for (int i = 0; i < 3; ++i)
                px[i] = static_cast<unsigned char>(std::clamp(std::lround(versSrgb(rgb[i]) * 255), 0L, 255L));
            px[3] = 255;
        }
    }
    return givre;
}

QImage fabriquerGivre(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // Rows of a QImage may be padded: pack them first.
    std::vector<unsigned char> serre(std::size_t(rgba.width()) * std::size_t(rgba.height()) * 4);
    // The packed copy matters because the pixel version steps by exactly width × 4 bytes, whereas
    // an image already in this format keeps its own stride through the conversion.
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), rgba.width() * 4, serre.data() + std::size_t(y) * rgba.width() * 4);
    const std::vector<unsigned char> givre = fabriquerGivre(serre.data(), serre.size(), rgba.width(), rgba.height());
    if (givre.empty())
        return {};
    QImage sortie(rgba.width(), rgba.height(), QImage::Format_RGBA8888);
    // Written row by row for the same reason: the output's stride belongs to QImage.
    for (int y = 0; y < sortie.height(); ++y)
        std::copy_n(givre.data() + std::size_t(y) * sortie.width() * 4, sortie.width() * 4, sortie.scanLine(y));
    return sortie;
}

RayonsDuVerre RayonsDuVerre::bornes(QSizeF taille) const
{
    // Half the shorter side keeps two neighbouring corners from overlapping: a radius of 30 on a
    // 100 × 40 panel becomes 20. The floor at 0 keeps the clamp's bounds in order for a negative
    // size.
    const double maxi = std::max(0.0, std::min(taille.width(), taille.height()) / 2);
    auto b = [&](double r) { return std::clamp(r, 0.0, maxi); };
    return {b(hautGauche), b(hautDroit), b(basDroit), b(basGauche)};
}

QPainterPath cheminArrondi(const QRectF &rect, const RayonsDuVerre &rayons)
{
    const RayonsDuVerre r = rayons.bornes(rect.size());
    QPainterPath chemin;
    // Runs clockwise from the end of the top-left corner. Qt measures arc angles counter-clockwise
    // from three o'clock, hence the sweeps of -90. With a radius of 0 the lines meet at the corner
    // itself, which stays square.
    chemin.moveTo(rect.left() + r.hautGauche, rect.top());
    chemin.lineTo(rect.right() - r.hautDroit, rect.top());
    chemin.arcTo(QRectF(rect.right() - 2 * r.hautDroit, rect.top(), 2 * r.hautDroit, 2 * r.hautDroit), 90, -90);
    chemin.lineTo(rect.right(), rect.bottom() - r.basDroit);
    chemin.arcTo(QRectF(rect.right() - 2 * r.basDroit, rect.bottom() - 2 * r.basDroit, 2 * r.basDroit, 2 * r.basDroit),
                 0, -90);
    chemin.lineTo(rect.left() + r.basGauche, rect.bottom());
    chemin.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r.basGauche, 2 * r.basGauche, 2 * r.basGauche), 270, -90);
    chemin.lineTo(rect.left(), rect.top() + r.hautGauche);
    chemin.arcTo(QRectF(rect.left(), rect.top(), 2 * r.hautGauche, 2 * r.hautGauche), 180, -90);
    chemin.closeSubpath();
    return chemin;
}

CouchesDuVerre peindreVerre(const QRectF &rect, const RayonsDuVerre &rayons, MatiereDuVerre matiere,
                            std::optional<QSize> tailleGivre, std::optional<QRectF> zoneGivre, double opacite)
{
    CouchesDuVerre c;
    const double o = borne01(opacite);
    // Written as a negation so that a NaN opacity also yields the empty layers.
    if (!(o > 0) || rect.isEmpty())
        return c;
    c.vide = false;
    c.exterieur = rect;
    c.rayons = rayons;

    if (matiere == MatiereDuVerre::givre) {
        bool utilisable = false;
        QRectF inter;
        if (tailleGivre && !tailleGivre->isEmpty() && zoneGivre && zoneGivre->width() > 0 && zoneGivre->height() > 0) {
            inter = zoneGivre->intersected(rect);
            utilisable = inter.width() > 0 && inter.height() > 0;
        }
        if (utilisable) {
            const QRectF &z = *zoneGivre;
            // Image pixels per unit of the zone, separately for each axis. A 40 × 20 image over a
            // 400 × 200 zone at the origin gives 0.1; a panel at (100, 50) sized 200 × 100 then
            // reads pixels (10, 5) to (30, 15).
            const double sx = tailleGivre->width() / z.width(), sy = tailleGivre->height() / z.height();
            c.sourceGivre = QRectF(QPointF((inter.left() - z.left()) * sx, (inter.top() - z.top()) * sy),
                                   QPointF((inter.right() - z.left()) * sx, (inter.bottom() - z.top()) * sy));
            c.cibleGivre = inter;
            c.opaciteGivre = o;
        }
        if (!utilisable || inter != rect) {
            c.couleurRepli = foisOpacite(teinteDuVerre, alphaDuRepli * o);
            if (!utilisable) {
                c.replis = {rect};
            } else {
                // The outer rectangle minus the frost, as bands above, below, left and right of it.
                auto ajouter = [&](QRectF r) {
                    if (r.width() > 0 && r.height() > 0)
                        c.replis.append(r);
                };
                // The side bands span only the frost's height, so no two bands overlap; the fill
                // is translucent and would show darker where doubled. With frost over just the top
                // 60 of a panel 100 high, a single band from 60 to 100 remains.
                ajouter(QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), inter.top())));
                ajouter(QRectF(QPointF(rect.left(), inter.bottom()), QPointF(rect.right(), rect.bottom())));
                ajouter(QRectF(QPointF(rect.left(), inter.top()), QPointF(inter.left(), inter.bottom())));
                ajouter(QRectF(QPointF(inter.right(), inter.top()), QPointF(rect.right(), inter.bottom())));
            }
        }
    }

    // At full opacity the fallback and the light veil combine to 1 - 0.1951 × 0.7216 = 0.8592, the
    // alpha of the dense veil, so a panel without frost matches `sec`.
    c.voile = voileDuVerre(matiere == MatiereDuVerre::sec ? 0.84 : 0.18);
    c.voile.setAlphaF(c.voile.alphaF() * o);

    c.reflet.debut = rect.top();
    c.reflet.fin = rect.top() + rect.height() * 0.45;
    // Fades to transparent white at 45 % of the height; the padded gradient adds nothing below
    // that.
    c.reflet.arrets = {{0, foisOpacite(0x0DFFFFFF, o)}, {1, QColor::fromRgba(0x00FFFFFF)}};

    c.bord.debut = rect.top();
    c.bord.fin = rect.bottom();
    c.bord.arrets = {{0, foisOpacite(0x38FFFFFF, o)}, {0.45, foisOpacite(0x14FFFFFF, o)}, {1, foisOpacite(0x0AFFFFFF, o)}};
    return c;
}

namespace {

// Both end points share x, so the colour varies only with y and any x would do.
QLinearGradient degrade(const DegradeVertical &d, double x)
{
    QLinearGradient g(QPointF(x, d.debut), QPointF(x, d.fin));
    for (const ArretDeDegrade &a : d.arrets)
        g.setColorAt(a.position, a.couleur);
    g.setSpread(QGradient::PadSpread);
    return g;
}

} // namespace

void rejouerVerre(QPainter &peintre, const CouchesDuVerre &c, const QImage &givre)
{
    if (c.vide)
        return;
    const QPainterPath forme = cheminArrondi(c.exterieur, c.rayons);
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing, true);
    // Frost, bands and veil are plain rectangles; this clip gives them their rounded corners.
    // Intersecting preserves a clip the caller has set.
    peintre.setClipPath(forme, Qt::IntersectClip);
    if (c.sourceGivre && c.cibleGivre && !givre.isNull()) {
        peintre.save();
        peintre.setOpacity(peintre.opacity() * c.opaciteGivre);
        peintre.setRenderHint(QPainter::SmoothPixmapTransform, true);
        peintre.drawImage(*c.cibleGivre, givre, *c.sourceGivre);
        peintre.restore();
    }
    for (const QRectF &r : c.replis)
        peintre.fillRect(r, c.couleurRepli);
    peintre.fillRect(c.exterieur, c.voile);
    peintre.restore();

    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing, true);
    const double milieu = c.exterieur.center().x();
    peintre.fillPath(forme, degrade(c.reflet, milieu));
    QPen stylo(QBrush(degrade(c.bord, milieu)), 1);
    peintre.setPen(stylo);
    peintre.setBrush(Qt::NoBrush);
    // A 1-wide stroke centred on this path reaches exactly to the panel's edge. The radii shrink
    // by the same 0.5 to keep the corners concentric.
    const QRectF interieur = c.exterieur.adjusted(0.5, 0.5, -0.5, -0.5);
    RayonsDuVerre r = c.rayons.bornes(c.exterieur.size());
    r = {std::max(0.0, r.hautGauche - 0.5), std::max(0.0, r.hautDroit - 0.5), std::max(0.0, r.basDroit - 0.5),
         std::max(0.0, r.basGauche - 0.5)};
    peintre.drawPath(cheminArrondi(interieur, r));
    peintre.restore();
}

} // namespace quelso
