/*
 * Paints the band that shows a subtitle offset between −2 s and +2 s, and gives QML the
 * measurements and wording around it. The setters store their value in p_ and ask for a repaint;
 * paint then passes p_ and the item's size to peindreDecalage, which draws in layers, later ones
 * covering earlier ones. ReglesDeLaBande measures text to choose between long and short phrases
 * and to decide how many key hints fit on a line.
 */
#include "features/player/bande_decalage.h"

#include "features/player/choix_de_la_page.h"
#include "features/player/cotes_lecteur.h"
#include "l10n/gen/app_localizations.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

QColor blanc(double a) { return QColor::fromRgbF(1, 1, 1, a); }
QColor noir(double a) { return QColor::fromRgbF(0, 0, 0, a); }

void rectangleArrondi(QPainter &p, const QRectF &r, double rayon, const QColor &couleur)
{
    p.setPen(Qt::NoPen);
    p.setBrush(couleur);
    p.drawRoundedRect(r, rayon, rayon);
}

QFont policeDe(const QString &famille, double taille)
{
    QFont f(famille);
    // Qt wants a pixel size above 0, hence the floor of 1. Sizes round to whole pixels, so 10.5 is
    // both measured and drawn as 11.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(taille))));
    f.setWeight(QFont::DemiBold);
    return f;
}

double largeurDe(const QString &texte, double taille, const QString &famille = QStringLiteral("Outfit"))
{
    // Rounded up so that a fraction of a pixel cannot make a text seem to fit. The width holds for
    // this family, size and weight alone, so text shown in another font needs its own measure.
    return std::ceil(QFontMetricsF(policeDe(famille, taille)).horizontalAdvance(texte));
}

// x is the plate's left edge when aGauche is true and its right edge otherwise, which lets the
// caller pass 0 and W. At size 10 the plate is 15.5 high and 9 wider than its text. The half-pixel
// inset keeps the 1 px border inside the plate.
void borne(QPainter &p, const QString &texte, double taille, double x, bool aGauche)
{
    const QFont police = policeDe(QStringLiteral("Roboto"), taille);
    const QFontMetricsF m(police);
    const double l = m.horizontalAdvance(texte);
    const double h = 1.15 * taille;
    const double dx = 0.45 * taille;
    const double dy = 0.2 * taille;
    const QRectF plaque(aGauche ? x : x - l - 2 * dx, 0, l + 2 * dx, h + 2 * dy);
    p.setPen(QPen(blanc(0.18), 1));
    p.setBrush(noir(0.64));
    p.drawRoundedRect(plaque.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setFont(police);
    p.setPen(blanc(0.94));
    p.drawText(plaque, Qt::AlignCenter, texte);
}

} // namespace

void peindreDecalage(QPainter &p, QSizeF taille, const PeintureDecalage &d)
{
    const double W = taille.width();
    const double H = taille.height();
    // T is the top of the track, which fills the bottom epaisseur pixels; the ticks and most of
    // the needle stand above it. A height of 40 and a thickness of 10 give T = 30.
    const double T = H - d.epaisseur;
    // Values beyond the scale are held at its ends. With W = 400, 0.5 s lands at (0.5 + 2) / 4 ×
    // 400 = 250, and zero at 200.
    const double v = std::clamp(d.secondes, -2.0, 2.0);
    const double xv = (v + 2) / 4 * W;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // 1. Segments.
    const int pas = d.large ? 1 : 4;
    std::vector<QRectF> segments;
    // A wide band has 16 segments, a narrow one 4. Inner edges draw back by 1.1, leaving gaps of
    // 2.2, while the two outer ends stay flush. With W = 160 and 4 segments, the first runs from 0
    // to 38.9 and the second from 41.1 to 78.9.
    for (int k = 0; k < 16; k += pas) {
        const double x0 = k / 16.0 * W + (k > 0 ? 1.1 : 0);
        const double x1 = (k + pas) / 16.0 * W - (k + pas < 16 ? 1.1 : 0);
        segments.emplace_back(QPointF(x0, T), QPointF(x1, H));
    }
    // 2. Outline.
    p.setPen(QPen(noir(0.8), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(QPointF(-0.7, T - 0.7), QPointF(W + 0.7, H + 0.7)), 2, 2);
    // 3 and 4. Segments, then the fill from zero to the value.
    const double a = std::min(W / 2, xv);
    const double b = std::max(W / 2, xv);
    p.setPen(Qt::NoPen);
    for (const QRectF &s : segments) {
        p.fillRect(s, blanc(0.34));
        // The fill is cut to the segment so that the gaps stay open. For 0.5 s on a wide band of
        // 400, the range 200 to 250 fills the segments 201.1–223.9 and 226.1–248.9; the next
        // starts at 251.1 and gets nothing. At zero the range is empty and no segment is filled.
        const double g = std::max(s.left(), a);
        const double dd = std::min(s.right(), b);
        if (dd > g)
            p.fillRect(QRectF(QPointF(g, T), QPointF(dd, H)), QColor(0xFF9B7BFF));
    }
    // 5. Ticks.
    for (int k = 1; k <= 15; ++k) {
        // The middle belongs to the zero mark drawn below. The other ticks stand 0.25 s apart, and
        // the taller ones, at k = 4 and 12, mark −1 s and +1 s.
        if (k == 8)
            continue;
        const bool majeur = k % 4 == 0;
        const double h = (majeur ? 0.58 : 0.32) * T;
        const double demi = majeur ? 1.3 : 1.0;
        const double x = k / 16.0 * W;
        const double hs = h * 1.25;
        const double ds = demi * 1.25;
        // The dark, larger shape goes first and shows as a rim around the light tick. Both reach
        // 0.6 into the track so that no gap opens between them.
        rectangleArrondi(p, QRectF(QPointF(x - ds, T - hs), QPointF(x + ds, T + 0.6)), ds, noir(0.8));
        rectangleArrondi(p, QRectF(QPointF(x - demi, T - h), QPointF(x + demi, T + 0.6)), demi,
                         blanc(majeur ? 0.94 : 0.70));
    }
    // 6. Zero mark.
    const QRectF zero(W / 2 - 3.6, 0, 7.2, H);
    // Drawn after the fill, so it covers the fill's starting edge. At zero the needle, 5.8 wide
    // with its rim, lands on this mark of 7.2, which still shows on both sides.
    rectangleArrondi(p, zero.adjusted(-1.5, -1.5, 1.5, 1.5), 3.7, noir(0.9));
    rectangleArrondi(p, zero, 2.2, QColor(0xFFF4F2F8));
    // 7. End labels.
    borne(p, QStringLiteral("−2 s"), d.tailleDesBornes, 0, true);
    borne(p, QStringLiteral("+2 s"), d.tailleDesBornes, W, false);
    // 8. Needle.
    const QRectF aiguille(QPointF(xv - 1.4, 0.34 * T), QPointF(xv + 1.4, T));
    rectangleArrondi(p, aiguille.adjusted(-1.5, -1.5, 1.5, 1.5), 2.9, noir(0.9));
    rectangleArrondi(p, aiguille, 1.4, QColor(0xFFBAA0FF));
    // 9. Knob.
    const double r = std::max(0.0, 1.1 * d.epaisseur - 2.5);
    // The pen is still NoPen from rectangleArrondi, so the knob gets no outline. A thickness of 10
    // gives a radius of 8.5; the floor of 0 guards against a negative radius on a very thin track.
    p.setBrush(QColor(0xFFBAA0FF));
    p.drawEllipse(QPointF(xv, T + d.epaisseur / 2), r, r);
}

PeintreDecalage::PeintreDecalage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PeintreDecalage::paint(QPainter *peintre)
{
    ++peintures_;
    peindreDecalage(*peintre, size(), p_);
}

// An unchanged value returns early, so a binding that writes it again causes neither a signal nor
// a repaint. update() schedules the painting, which lets several setters called together share one
// repaint.
#define QUELSO_POSER(nom, champ, type)                                                                          \
    void PeintreDecalage::nom(type v)                                                                           \
    {                                                                                                          \
        if (p_.champ == v)                                                                                     \
            return;                                                                                            \
        p_.champ = v;                                                                                          \
        emit change();                                                                                         \
        update();                                                                                              \
    }
QUELSO_POSER(setEpaisseur, epaisseur, double)
QUELSO_POSER(setSecondes, secondes, double)
QUELSO_POSER(setLarge, large, bool)
QUELSO_POSER(setTailleDesBornes, tailleDesBornes, double)
#undef QUELSO_POSER

ReglesDeLaBande::ReglesDeLaBande(QObject *parent) : QObject(parent) {}

QVariantMap ReglesDeLaBande::cotes(QQuickItem *contexte, double largeur, double hauteur) const
{
    const CotesLecteur ici = CotesLecteur::de(contexte);
    // In salon mode the context's own scale is recovered from its title size, 30 being the base: a
    // title of 45 gives 1.5. The measurements are then worked out again for the given view at that
    // scale.
    const double k = ici.salon ? ici.tailleTitreBande / 30.0 : 1.0;
    const QSizeF vue(largeur, hauteur);
    const CotesLecteur c = CotesLecteur::pour(vue, ici.salon, grandEcranPour(vue, ici.salon), k, 0);
    // Off the large screen, "bas" adds the system margin but at least 24: a margin of 34 adds 34,
    // a margin of 0 adds 24.
    return {{QStringLiteral("salon"), c.salon},
            {QStringLiteral("grandEcran"), c.grandEcran},
            {QStringLiteral("phrasesLongues"), c.phrasesLongues},
            {QStringLiteral("peigne"), c.peigne()},
            {QStringLiteral("ecartBande"), c.ecartBande},
            {QStringLiteral("margeBande"), c.margeBande},
            {QStringLiteral("bas"), c.surbalayageY + (c.grandEcran ? 0.0 : std::max(c.margeBasSysteme, 24.0))},
            {QStringLiteral("cote"), c.surbalayageX + c.margeBande},
            {QStringLiteral("tailleTitre"), c.tailleTitreBande},
            {QStringLiteral("tailleSurtitre"), c.tailleSurtitreBande},
            {QStringLiteral("tailleService"), c.tailleService},
            {QStringLiteral("tailleValeur"), c.tailleValeur},
            {QStringLiteral("tailleLegende"), c.tailleLegende}};
}

// The qualifier is needed: a bare valeurEn would find this method and call itself without end.
double ReglesDeLaBande::valeurEn(double x, double largeur) const { return quelso::valeurEn(x, largeur); }

QString ReglesDeLaBande::texteDe(bool francais, double secondes) const
{
    // Rounding instead of truncating keeps a product such as 249.9999 at 250 ms.
    return decalageEcrit(static_cast<int>(std::lround(secondes * 1000)), francais ? QStringLiteral("fr")
                                                                                  : QStringLiteral("en"))
           + QStringLiteral(" s");
}

// The order of the tests sets the priority: a real offset hides the reset notice, which hides the
// key help. Values within 0.001 s of zero count as zero, so rounding residue does not announce a
// delay.
QString ReglesDeLaBande::indice(bool f, double s, bool aide, bool remisAZero, bool phrasesLongues, double largeur,
                                double taille) const
{
    const auto choisir = [&](const QString &longue, const QString &courte) {
        return phrasesLongues && largeurDe(longue, taille) <= largeur ? longue : courte;
    };
    if (s > 0.001)
        return choisir(textes(f).playerSubtitlesComeLater(), textes(f).playerLater());
    if (s < -0.001)
        return choisir(textes(f).playerSubtitlesComeEarlier(), textes(f).playerEarlier());
    if (remisAZero)
        return textes(f).playerOffsetReset();
    if (aide)
        return textes(f).playerOffsetKeysHelp();
    return textes(f).playerNoOffset();
}

// Returns how far the line must shrink: 0 keeps the step text and both keys, 1 drops the confirm
// key, 2 drops the zero key too, 3 means even the step text does not fit. At t = 10 the fixed
// spacing is 43.4; with widths of 100, 80 and 90 for text, zero and confirm, 320 available gives
// 0, 250 gives 1, 200 gives 2 and 120 gives 3.
int ReglesDeLaBande::ligneDeService(bool f, bool salon, double t, double disponible) const
{
    const double h = 0.5 * t;
    const double cap = salon ? 11.5 : 10.5;
    const double base = 2 * 1.5 * t + 0.34 * t + 2 * h;
    const auto touche = [&](const QString &libelle, const QString &mot) {
        return 0.62 * t + (largeurDe(libelle, cap) + cap) + 0.3 * t + largeurDe(mot, t);
    };
    const AppLocalizations &m = textes(f);
    const QString pas = m.playerOffsetStep();
    const double zero = touche(QStringLiteral("0"), m.playerOffsetResets());
    const double ok = touche(salon ? QStringLiteral("OK") : m.playerEnterKey(), m.playerConfirms());
    const double texte = largeurDe(pas, t);
    if (base + texte + zero + ok <= disponible)
        return 0;
    if (base + texte + zero <= disponible)
        return 1;
    if (base + texte <= disponible)
        return 2;
    return 3;
}

QString ReglesDeLaBande::aideTactile(bool f, bool phrasesLongues, double taille, double disponible) const
{
    // The long help needs its measured width plus one text size to spare. The short one is the
    // last resort and is returned unmeasured, so it may be wider than disponible.
    const QString longue = textes(f).playerOffsetTouchHelp();
    if (phrasesLongues && largeurDe(longue, taille) + taille <= disponible)
        return longue;
    return textes(f).playerOffsetTouchHelpShort();
}

} // namespace quelso
