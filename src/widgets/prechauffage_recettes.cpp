/*
 * Builds the drawings that the warm-up paints, as lists of closures that do nothing until they are
 * called with a canvas and the material. recettes() joins the general list and the record-page
 * list, and a drawing's place in that joined list gives it its number. scenes() describes
 * composited scenes as pushes and pops on a scene builder, with glass over a darkened poster. The
 * drawings share rectangles, gradients and small helpers, and hold no state between them beyond
 * constant shapes and a cached list. Inside a drawing, saved states and layers must be closed in
 * the reverse order of their opening.
 */
#include "widgets/prechauffage_recettes.h"

#include "app/theme.h"
#include "player/reglages_soustitres.h"
#include "widgets/decors_de_fiche.h"
#include "widgets/degrades_du_heros.h"
#include "widgets/heros_geometrie.h"

#include <QFont>

#include <cmath>

namespace quelso::prechauffage {

namespace {

constexpr double kPi = 3.141592653589793;

// QRgb is 0xAARRGGBB, and fromRgba keeps its alpha, which QColor's own QRgb constructor would
// drop: 0x2EF4F2F8 stays at alpha 46 of 255 instead of turning opaque.
QColor c(QRgb v)
{
    return QColor::fromRgba(v);
}

PeintureDePrechauffage couleur(QRgb v, bool lisse = true)
{
    PeintureDePrechauffage p;
    p.couleur = c(v);
    p.lisse = lisse;
    return p;
}

QPainterPath rectArrondi(const QRectF &r, const RayonsDuVerre &rayons)
{
    return cheminArrondi(r, rayons);
}

QPainterPath cercle(QPointF centre, double rayon)
{
    QPainterPath p;
    p.addEllipse(centre, rayon, rayon);
    return p;
}

QPainterPath rect(const QRectF &r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

// Saves the state before clipping and leaves it open: the caller must call restaurer() once it has
// drawn, or the clip would go on cutting what follows.
void decouper(ToileDePrechauffage &t, const QPainterPath &forme)
{
    t.sauver();
    t.decouper(forme);
}

void bordCarte(ToileDePrechauffage &t, const QRectF &r)
{
    DecorDeBoite d;
    d.rayon = 12;
    d.bord = c(0xFF2A2733);
    d.largeurDuBord = 1;
    t.boite(r, d);
}

void texteQuelso(ToileDePrechauffage &t)
{
    // If no family called Outfit is registered, Qt silently substitutes another one, and the
    // glyphs prepared here would not be those of that font.
    QFont police(QStringLiteral("Outfit"));
    police.setPixelSize(22);
    police.setWeight(QFont::DemiBold);
    t.texte(QStringLiteral("Quelso 2026 · Reprendre"), police, c(0xFFF4F2F8), QPointF(6.25, 8.25), 160);
}

// Stop 0 lies on the top edge and stop 1 on the bottom edge. Both ends share the same x, so the
// colour changes with the height alone.
DegradeDePrechauffage verticalDe(const QRectF &r, const QList<ArretDeDegrade> &arrets)
{
    DegradeDePrechauffage g;
    g.de = QPointF(r.center().x(), r.top());
    g.a = QPointF(r.center().x(), r.bottom());
    g.arrets = arrets;
    return g;
}

// The gradient spans `r`, not the shape that is filled: a round badge must pass its own enclosing
// square to receive the full range of colours.
PeintureDePrechauffage peintureDegrade(const QRectF &r)
{
    PeintureDePrechauffage p;
    p.degrade = degradeSur(Degrade::G1, r);
    return p;
}

// The ring between the unevenly rounded shape of `r` and `r` shrunk by 1 rounded 22.
void anneauComplexe(ToileDePrechauffage &t, const QRectF &r)
{
    // Shrinking by 1 on each side gives a ring 1 wide along the straight edges. The inner radius
    // is 22 at each corner while the outer ones run from 20 to 23, so the ring's width varies
    // around the corners.
    t.anneau(complexe(r), arrondi(r.adjusted(1, 1, -1, -1), 22), couleur(0xFF2A2733));
}

// A round badge of radius 12 cut by the corner of `carte`.
void badgeCoupe(ToileDePrechauffage &t, const QRectF &carte)
{
    // For P, whose corner is (10.25, 8.75), the centre is (13.25, 11.75) and the square starts at
    // (1.25, -0.25). The badge therefore sticks out by 9 to the left and above, and the card's
    // clip removes that part.
    const QPointF centre = carte.topLeft() + QPointF(3, 3);
    const QRectF carre(centre - QPointF(12, 12), QSizeF(24, 24));
    decouper(t, arrondi(carte));
    t.remplir(cercle(centre, 12), peintureDegrade(carre));
    t.restaurer();
}

// The canvas scaled so that one unit is one device pixel.
void sousLIdentite(ToileDePrechauffage &t, const std::function<void()> &dessin)
{
    // A canvas without a container, or a container without a window, gives a null window and so a
    // ratio of 1.0. The ratio is always above 0, which keeps the division valid: at 1.25 the scale
    // is 0.8, and the window's own scaling brings it back to 1.
    const double r = PrechauffageGpu::ratio(t.conteneur() ? t.conteneur()->window() : nullptr);
    t.sauver();
    t.echelle(1 / r, 1 / r);
    dessin();
    t.restaurer();
}

// A record page's decoration as a box: its fill, radius and inner border.
DecorDeBoite decorDeFiche(const Decor &d)
{
    DecorDeBoite b;
    b.rayon = d.rayon;
    // A transparent fill is left out when there is a border, so the box is then an outline alone.
    // Without a border the colour is set even at alpha 0, so the box still receives a fill.
    if (qAlpha(d.couleur) > 0 || d.bordure <= 0)
        b.fond = c(d.couleur);
    if (d.bordure > 0) {
        b.bord = c(d.couleurBordure);
        b.largeurDuBord = d.bordure;
    }
    return b;
}

void degradesDeLaFiche(ToileDePrechauffage &t)
{
    // A wide record page, then a narrow one.
    MesuresDesDegrades large;
    // These measures only feed degradesDuHeros(), which derives stops and opacities from them.
    // Nothing is painted at page size: the results are all laid over S, a square of 96 by 96.
    large.echelle = 1.25;
    large.largeur = 1440;
    large.marge = 65;
    large.colonne = 556;
    large.hauteurDuHeros = 810;
    large.ligneDePartage = 476;
    large.finDuBloc = 670;
    MesuresDesDegrades etroit;
    etroit.echelle = 1.15;
    etroit.largeur = 322;
    etroit.marge = 16;
    etroit.colonne = 290;
    etroit.hauteurDuHeros = 420;
    etroit.ligneDePartage = 361;
    etroit.finDuBloc = 560;
    for (const MesuresDesDegrades &page : {large, etroit}) {
        // The record page's own gradients: the page colour along the width
        // or the height, its opacity at each stop.
        for (const quelso::Degrade &d : degradesDuHeros(page)) {
            // The loop variable is a quelso::Degrade, a structure with stops and opacities, and
            // not this namespace's enum of the same name. Dropping the qualifier would select the
            // enum.
            DegradeDePrechauffage g;
            g.de = d.vertical ? QPointF(S.center().x(), S.top()) : QPointF(S.left(), S.center().y());
            g.a = d.vertical ? QPointF(S.center().x(), S.bottom()) : QPointF(S.right(), S.center().y());
            // Stops and opacities are two parallel lists. Stopping at the shorter one avoids
            // reading past the end if their lengths differ.
            for (qsizetype i = 0; i < d.arrets.size() && i < d.opacites.size(); ++i) {
                // This local `c` hides the helper c() until the end of the loop body, so the
                // helper can't be called here.
                QColor c = QColor::fromRgba(TorvCouleurs::page);
                c.setAlphaF(float(d.opacites[i]));
                g.arrets.append({d.arrets[i], c});
            }
            degrade(t, S, g, 1, false);
        }
    }
}

// The order is part of the contract: entry 0 is drawing 1 and entry 35 is drawing 36. A loop that
// appends several recipes takes as many numbers, so inserting or removing one shifts those after
// it, including the numbers written in the comments.
QList<Recette> generales()
{
    using M = const MaterielDePrechauffage &;
    using T = ToileDePrechauffage &;
    QList<Recette> l;
    // 1, 2: frost glass over a picture.
    l << Recette{[](T t, M m) {
        // The height is 48.9 - 8.7 = 40.2, and the radius of 20.1 is exactly half of it, so the
        // ends of this glass are fully round.
        t.verre(QRectF(QPointF(10.3, 8.7), QPointF(170.7, 48.9)), RayonsDuVerre::tous(20.1), MatiereDuVerre::givre,
                m.affiche, QRectF(QPointF(-20.7, -30.4), QPointF(129.9, 59.9)));
    }};
    l << Recette{[](T t, M m) {
        t.verre(QRectF(QPointF(12.25, 12.25), QPointF(132.75, 92.75)), RayonsDuVerre::tous(20), MatiereDuVerre::givre,
                m.affiche, QRectF(0, 0, 160, 120));
    }};
    // 3: glass over a blurred backdrop.
    l << Recette{[](T t, M m) {
        // The layer is closed before the glass is drawn, so the poster is already on the canvas
        // and the glass isn't part of the layer.
        t.calque(W, 1, std::nullopt, true);
        affiche(t, m, W);
        t.fermerCalque();
        t.verre(W, RayonsDuVerre::tous(20), MatiereDuVerre::flou);
    }};
    // 4: glass sheets.
    l << Recette{[](T t, M m) {
        const QPainterPath forme = rectArrondi(W, RayonsDuVerre::enHaut(20));
        decouper(t, forme);
        t.calque(W, 1, std::nullopt, true, RayonsDuVerre::enHaut(20));
        affiche(t, m, W);
        t.fermerCalque();
        t.restaurer();
        // The clip has been undone by now. Under it, the second sheet, moved 4 to the right, would
        // lose the strip between x = 148.75 and x = 152.75.
        t.verre(W, RayonsDuVerre::enHaut(20), MatiereDuVerre::flou);
        t.verre(W.translated(4, 0), RayonsDuVerre::enHaut(20), MatiereDuVerre::sec);
    }};
    l << Recette{[](T t, M) { degrade(t, P, degradeSur(Degrade::G1, P)); }};
    l << Recette{[](T t, M) {
        degrade(t, P, degradeSur(Degrade::G2, P));
        // The gradient is built on the moved rectangle as well, so its stops travel with the shape
        // instead of staying where P was.
        degrade(t, P.translated(4, 0), degradeSur(Degrade::G3, P.translated(4, 0)));
    }};
    // Adds drawings 7, 8 and 9. The values are captured by copy because the closures run long
    // after the loop variables are gone; capturing structured bindings this way needs C++20.
    for (const auto &[g, alpha, lisse] : {std::tuple(Degrade::G1, 1.0, true), std::tuple(Degrade::G3, 1.0, true),
                                          std::tuple(Degrade::G1, 0.5, false)}) {
        l << Recette{[g, alpha, lisse](T t, M) {
            // The strip overhangs the card by 2, so the visible edge at the sides and the bottom
            // comes from the rounded clip and not from the strip's own edge.
            decouper(t, arrondi(P));
            degrade(t, bande(P), degradeSur(g, bande(P)), alpha, lisse);
            t.restaurer();
        }};
    }
    // 10, 11: a poster in a card, and during its fade-in.
    for (double opacite : {1.0, 0.5}) {
        l << Recette{[opacite](T t, M m) {
            decouper(t, arrondi(P));
            affiche(t, m, P, false, std::nullopt, opacite);
            t.restaurer();
        }};
    }
    l << Recette{[](T t, M) {
        decouper(t, rect(QRectF(QPointF(4.25, 6.75), QPointF(154.75, 47.0))));
        texteQuelso(t);
        t.restaurer();
    }};
    l << Recette{[](T t, M) { t.remplir(rectArrondi(P, RayonsDuVerre::enHaut(16)), couleur(0xFF1C1A24)); }};
    l << Recette{[](T t, M m) {
        // The fractional offset and the scale keep the image off the whole-unit grid. No state is
        // saved here, so a step added after the image would be moved and scaled too.
        t.translater(0.37, 0.41);
        t.echelle(1.013, 1.013);
        affiche(t, m, P, true);
    }};
    l << Recette{[](T t, M m) { affiche(t, m, QRectF(QPointF(8, 8), QPointF(68, 98)), false, c(0xFFF4F2F8)); }};
    l << Recette{[](T t, M) {
        QPainterPath p;
        // QPainterPath defaults to the odd-even rule, so winding has to be asked for. The outline
        // is concave, with notches at (60.2, 60.4) and (50.6, 64.3), but it never crosses itself,
        // so both rules cover the same area.
        p.setFillRule(Qt::WindingFill);
        p.moveTo(20.3, 20.3);
        p.lineTo(120.7, 30.1);
        p.lineTo(60.2, 60.4);
        p.lineTo(118.9, 110.3);
        p.lineTo(18.1, 120.2);
        p.lineTo(50.6, 64.3);
        p.closeSubpath();
        t.remplir(p, couleur(0xFFA9A3B8));
    }};
    // The stops are computed by voileDuHerosLarge() and not written here, so this drawing follows
    // changes made to that function.
    l << Recette{[](T t, M) { degrade(t, P, verticalDe(P, voileDuHerosLarge(0.18, 0.7))); }};
    l << Recette{[](T t, M) { degrade(t, Pp, degradeSur(Degrade::G4, Pp)); }};
    l << Recette{[](T t, M m) {
        // The source rectangle repeats the poster's size of 72 by 48 as fixed numbers. If the size
        // of `affiche` changes, it has to change too, unlike the recipe below that reads the
        // image's size.
        for (QualiteDImage q : {QualiteDImage::basse, QualiteDImage::moyenne})
            t.image(m.affiche, QRectF(0, 0, 72, 48), QRectF(QPointF(4.25, 4.25), QPointF(154.75, 88.75)), q, 0.5);
    }};
    l << Recette{[](T t, M m) {
        // The opacity belongs to the layer, so the clipped image fades as one piece when the layer
        // closes. The margin of 4 keeps the card's edges inside the layer's bounds.
        t.calque(P.adjusted(-4, -4, 4, 4), 0.55);
        decouper(t, arrondi(P, 12));
        t.imageCouvrante(m.affiche, P, QualiteDImage::basse);
        t.restaurer();
        t.fermerCalque();
    }};
    l << Recette{[](T t, M) {
        // A thin bar and its filled part: the track is 80.5 wide and the fill 33.3, about 41 %.
        // With a height of 2, the radius of 1 makes the ends fully round.
        t.remplir(arrondi(QRectF(QPointF(10.25, 60.5), QPointF(90.75, 62.5)), 1), couleur(0x2EF4F2F8));
        t.remplir(arrondi(QRectF(QPointF(10.25, 60.5), QPointF(43.55, 62.5)), 1), couleur(0xFF9B7BFF));
    }};
    l << Recette{[](T t, M m) {
        decouper(t, arrondi(P, 22));
        t.imageCouvrante(m.affiche, P, QualiteDImage::basse);
        degrade(t, P, verticalDe(P, voileDeLaCarte(0.55, 0.62)));
        t.restaurer();
    }};
    l << Recette{[](T t, M) {
        const QRectF r(QPointF(10.25, 10.25), QPointF(70.75, 34.75));
        t.remplir(arrondi(r, 6), couleur(0xB80B0A0F));
        PeintureDePrechauffage p = couleur(0xFF4A4655);
        p.trait = true;
        p.largeur = 1;
        // A stroke is centred on its path. Moving the path in by 0.5 keeps the line of width 1
        // inside `r`, flush with the edge of the fill beneath it.
        t.tracer(arrondi(r.adjusted(0.5, 0.5, -0.5, -0.5), 6), p);
    }};
    l << Recette{[](T t, M) {
        decouper(t, arrondi(P));
        degrade(t, P, degradeSur(Degrade::G1, P), 1, false);
        t.restaurer();
    }};
    l << Recette{[](T t, M) {
        // The clip is 44 high with a radius of 22, and the highlight 32 high with a radius of 16:
        // both radii are half the height, so a pill lies inside a pill.
        decouper(t, arrondi(QRectF(QPointF(20.5, 30.5), QPointF(160.5, 74.5)), 22));
        t.remplir(arrondi(QRectF(QPointF(26.25, 36.25), QPointF(88.75, 68.25)), 16), couleur(0x1EFFFFFF));
        t.restaurer();
    }};
    // 26: the search lens and the settings line of the menu's icons at 18 pixels, tinted.
    l << Recette{[](T t, M) {
        t.sauver();
        t.translater(10.25, 12.5);
        // The clip and the layer are set before the scale, so they are in final units, 18 by 18.
        // The strokes that follow are in units of 0.75: the circle's radius of 6.4 comes out as
        // 4.8 and the line width of 1.7 as about 1.3.
        t.decouper(rect(QRectF(0, 0, 18, 18)));
        t.calque(QRectF(0, 0, 18, 18), 1, c(0xFFD9D5E3));
        t.echelle(0.75, 0.75);
        PeintureDePrechauffage p = couleur(0xFFF4F2F8);
        p.trait = true;
        p.largeur = 1.7;
        p.boutsRonds = true;
        t.tracer(cercle(QPointF(11, 10.8), 6.4), p);
        QPainterPath lignes;
        lignes.moveTo(4, 7.2);
        lignes.lineTo(13.2, 7.2);
        // A second moveTo starts a new subpath, which leaves a gap between x = 13.2 and x = 17.6
        // within a single stroke call.
        lignes.moveTo(17.6, 7.2);
        lignes.lineTo(20, 7.2);
        t.tracer(lignes, p);
        t.fermerCalque();
        t.restaurer();
    }};
    l << Recette{[](T t, M m) {
        const QRectF cible = rectDuVisuel(QRectF(0, 0, 400, 400), QSizeF(m.affiche.size()));
        for (QualiteDImage q : {QualiteDImage::basse, QualiteDImage::moyenne})
            t.image(m.affiche, QRectF(QPointF(0, 0), QSizeF(m.affiche.size())), cible, q, 0.5);
    }};
    l << Recette{[](T t, M) {
        bordCarte(t, Pp);
        // The clip is the card moved by (5.3, 21.7), so it starts at (15.6, 30.4). The second
        // border then shows only along the right and bottom edges, while its left and top edges
        // fall outside.
        decouper(t, arrondi(Pp.translated(5.3, 21.7), 16));
        bordCarte(t, Pp);
        t.restaurer();
    }};
    l << Recette{[](T t, M) {
        decouper(t, arrondi(P.translated(6.25, 20.5), 16));
        bordCarte(t, P);
        t.restaurer();
    }};
    l << Recette{[](T t, M) {
        decouper(t, arrondi(Pp.translated(5.3, 21.7), 16));
        bordCarte(t, P);
        t.restaurer();
    }};
    // Drawings 31 and 32 repeat 10 and 11 on Pp, whose edges differ from those of P by at most a
    // tenth of a unit.
    for (double opacite : {1.0, 0.5}) {
        l << Recette{[opacite](T t, M m) {
            decouper(t, arrondi(Pp));
            affiche(t, m, Pp, false, std::nullopt, opacite);
            t.restaurer();
        }};
    }
    l << Recette{[](T t, M) {
        decouper(t, arrondi(Pp));
        degrade(t, bande(Pp), degradeSur(Degrade::G3, bande(Pp)));
        t.restaurer();
    }};
    l << Recette{[](T t, M) {
        DecorDeBoite d;
        d.fond = c(0xFF14131A);
        d.rayon = 12;
        d.ombres << OmbreDeBoite{c(0x59000000), QPointF(0, 4), 8, 0};
        t.boite(QRectF(QPointF(20.25, 20.25), QPointF(160.75, 160.75)), d);
    }};
    l << Recette{[](T t, M) {
        t.remplir(cercle(QPointF(40.25, 40.25), 18.25), couleur(0xFF1C1A24));
        DecorDeBoite d;
        d.forme = DecorDeBoite::Forme::cercle;
        d.bord = c(0xFF2A2733);
        d.largeurDuBord = 1;
        // This box is 36.5 wide, so its ring has the same radius of 18.25 as the disc filled
        // above.
        t.boite(QRectF(QPointF(60.25, 80.25), QPointF(96.75, 116.75)), d);
    }};
    l << Recette{[](T t, M) {
        // No family is named: Qt looks for a font that has these glyphs. Colour emoji carry their
        // own colours, so the black passed below normally doesn't show.
        QFont police;
        police.setPixelSize(28);
        t.texte(QStringLiteral("🙂🎬"), police, QColor(0, 0, 0), QPointF(10.25, 10.25));
    }};
    return l;
}

// The first entry is drawing 37, which holds only as long as generales() returns 36 recipes.
QList<Recette> deLaFiche()
{
    using M = const MaterielDePrechauffage &;
    using T = ToileDePrechauffage &;
    QList<Recette> l;
    // 37: the dissolving lower edge of the record page's hero.
    l << Recette{[](T t, M m) {
        const QRectF r(QPointF(6.5, 40.5), QPointF(156.5, 130.5));
        t.calque(r);
        affiche(t, m, r);
        QColor fin = c(0xFFF4F2F8);
        fin.setAlpha(0);
        degrade(t, r, verticalDe(r, {{0, c(0xFFF4F2F8)}, {1, fin}}));
        t.fermerCalque();
    }};
    for (const auto &[g, alpha] : {std::pair(Degrade::G1, 1.0), std::pair(Degrade::G2, 1.0),
                                   std::pair(Degrade::G3, 1.0), std::pair(Degrade::G1, 0.5)})
        l << Recette{[g, alpha](T t, M) { degrade(t, S, degradeSur(g, S), alpha, false); }};
    l << Recette{[](T t, M) { degrade(t, P, degradeSur(Degrade::G1, P), 0.5); }};
    l << Recette{[](T t, M) {
        decouper(t, arrondi(Pp));
        degrade(t, bande(Pp), degradeSur(Degrade::G1, bande(Pp)));
        t.restaurer();
    }};
    l << Recette{[](T t, M) { badgeCoupe(t, P); }};
    l << Recette{[](T t, M) { badgeCoupe(t, Pp); }};
    l << Recette{[](T t, M) {
        // This shape starts 6 to the left of P and 4.5 above it, so P's rounded clip cuts off its
        // upper left corner.
        const QRectF r(QPointF(4.25, 4.25), QPointF(94.75, 50.75));
        decouper(t, arrondi(P));
        t.remplir(rectArrondi(r, RayonsDuVerre::enHaut(16)), peintureDegrade(r));
        t.restaurer();
    }};
    l << Recette{[](T t, M) { anneauComplexe(t, QRectF(QPointF(12.25, 12.25), QPointF(102.75, 58.75))); }};
    l << Recette{[](T t, M) {
        // The clip is P moved down by 6 and starts at y = 14.75, so it removes the top edge of the
        // ring, which lies at y = 8.7.
        decouper(t, arrondi(P.translated(0, 6)));
        t.anneau(complexe(Pp), arrondi(Pp.adjusted(1, 1, -1, -1)), couleur(0xFF2A2733));
        t.restaurer();
    }};
    l << Recette{[](T t, M m) {
        decouper(t, arrondi(P));
        // The one recipe that draws the decoded PNG. Covering a height of 150.25 from 8 pixels
        // enlarges it nearly 19 times.
        t.imageCouvrante(m.png, P, QualiteDImage::moyenne);
        t.restaurer();
    }};
    l << Recette{[](T t, M m) { affiche(t, m, QRectF(QPointF(8, 8), QPointF(20, 26)), false, std::nullopt, 0.5); }};
    // `forme` passes 6 above `coupe` and 20 to its right, so the result shows edges of both the
    // clip and the shape. The closures copy these locals because they outlive this function.
    const QRectF coupe(QPointF(8.25, 8.25), QPointF(96.75, 66.75));
    const QRectF forme(QPointF(20.25, 2.25), QPointF(116.75, 52.75));
    l << Recette{[coupe, forme](T t, M) {
        decouper(t, complexe(coupe));
        t.remplir(complexe(forme), peintureDegrade(forme));
        t.restaurer();
    }};
    l << Recette{[coupe, forme](T t, M) {
        decouper(t, complexe(coupe));
        anneauComplexe(t, forme);
        t.restaurer();
    }};
    l << Recette{[coupe](T t, M) {
        decouper(t, complexe(coupe));
        // A soft drop shadow: the shadow's colour through a blur mask.
        PeintureDePrechauffage p = couleur(0x59000000);
        // The blur comes to about 13.2. The shape, `coupe` shrunk by 6 and moved down by 10, ends
        // at y = 70.75, beyond the clip's bottom at 66.75, so the shadow is cut there.
        p.flou = 22 * 0.57735 + 0.5;
        t.remplir(complexe(coupe.adjusted(6, 6, -6, -6)).translated(0, 10), p);
        t.restaurer();
    }};
    for (const auto &[g, alpha] :
         {std::pair(Degrade::G5, 1.0), std::pair(Degrade::G6, 1.0), std::pair(Degrade::G5, 0.5)})
        l << Recette{[g, alpha](T t, M) { degrade(t, S, degradeSur(g, S), alpha, false); }};
    l << Recette{[](T t, M) {
        decouper(t, arrondi(P));
        degrade(t, bande(P), degradeSur(Degrade::G1, bande(P)), 0.5);
        t.restaurer();
    }};
    l << Recette{[](T t, M) { degrade(t, P, degradeSur(Degrade::G7, P)); }};
    // 59: the turning arc of the launch screen's brand wheel.
    l << Recette{[](T t, M) {
        // In radians: 4.5553 × 180 / π is 261 degrees, which leaves 99 degrees of the circle open.
        constexpr double balayage = 4.5553093477052;
        const QRectF carre(P.center() - QPointF(14.2, 14.2), QSizeF(28.4, 28.4));
        QPainterPath arc;
        // Clockwise on screen from the top: Qt counts angles the other way.
        arc.arcMoveTo(carre, 90);
        // The minus sign makes the sweep clockwise. The arcMoveTo() before it matters: without it,
        // arcTo() would first join the path's origin to the arc with a straight line.
        arc.arcTo(carre, 90, -balayage * 180 / kPi);
        PeintureDePrechauffage p;
        p.trait = true;
        p.largeur = 4.6;
        p.boutsRonds = true;
        DegradeDePrechauffage g;
        g.genre = DegradeDePrechauffage::Genre::balayage;
        g.centre = carre.center();
        g.angleDebut = 0;
        g.angleFin = balayage;
        // A quarter turn back brings the gradient's start from the right-hand side to the top,
        // where the arc begins. Its angles run from 0 to the same sweep, so the last colour falls
        // on the arc's end.
        g.rotation = -kPi / 2;
        g.arrets = {{0, c(0xFF8C8699)}, {0.5, c(0xFFA9A3B8)}, {1, c(0xFFF4F2F8)}};
        p.degrade = g;
        t.tracer(arc, p);
    }};
    l << Recette{[](T t, M) {
        const QRectF disque(QPointF(20.25, 20.25), QPointF(64.25, 64.25));
        t.verre(disque, RayonsDuVerre::tous(22), MatiereDuVerre::sec);
        DecorDeBoite rond;
        rond.forme = DecorDeBoite::Forme::cercle;
        rond.bord = c(0x00FFFFFF);
        rond.largeurDuBord = 1;
        t.boite(disque, rond);
        DecorDeBoite stade;
        stade.forme = DecorDeBoite::Forme::stade;
        stade.bord = c(0xFFBAA0FF);
        stade.largeurDuBord = 2;
        t.boite(QRectF(QPointF(80.25, 20.25), QPointF(170.75, 50.75)), stade);
        PeintureDePrechauffage p = couleur(0xFFBAA0FF);
        p.trait = true;
        p.largeur = 2;
        t.tracer(cercle(QPointF(30.25, 90.25), 12.25), p);
    }};
    l << Recette{[](T t, M) {
        DecorDeBoite pilule;
        // The box is 30.5 high, so a radius of 15.25 would already round its ends: 999 asks for
        // round ends whatever the height.
        pilule.rayon = 999;
        pilule.bord = c(0x00FFFFFF);
        pilule.largeurDuBord = 1;
        t.boite(QRectF(QPointF(10.25, 20.25), QPointF(130.75, 50.75)), pilule);
        DecorDeBoite plaque;
        plaque.fond = ReglagesSousTitres::voile();
        plaque.rayon = 6.5;
        t.boite(QRectF(QPointF(10.25, 70.25), QPointF(160.75, 110.75)), plaque);
    }};
    l << Recette{[](T t, M) {
        const QRectF r(QPointF(10.25, 50.25), QPointF(90.75, 78.75));
        // The theme's tooltip: the glass body of the raised surface, a 1-pixel border.
        DecorDeBoite d;
        d.rayon = 6;
        DegradeVertical corps;
        corps.debut = 0;
        corps.fin = 1;
        const QList<QColor> couleurs = TorvVerre::corps(c(0xFF1C1A24));
        // The stops depend on the height, here 28.5, so a box of another size needs its own list.
        // The loop below pairs colours with stops and ends at the shorter list.
        const QList<double> arrets = TorvVerre::arrets(r.height());
        for (int i = 0; i < couleurs.size() && i < arrets.size(); ++i)
            corps.arrets.append({arrets[i], couleurs[i]});
        d.degrade = corps;
        d.bord = c(0xFF2A2733);
        d.largeurDuBord = 1;
        t.boite(r, d);
    }};
    l << Recette{[](T t, M) { degradesDeLaFiche(t); }};
    l << Recette{[](T t, M) {
        t.boite(QRectF(QPointF(10.25, 10.25), QPointF(70.75, 34.75)), decorDeFiche(DecorsDeFiche::badge()));
        t.boite(QRectF(QPointF(10.25, 40.25), QPointF(130.75, 85.75)), decorDeFiche(DecorsDeFiche::borde(false)));
        t.boite(QRectF(QPointF(80.25, 10.25), QPointF(120.75, 34.75)), decorDeFiche(DecorsDeFiche::borde(true)));
        t.boite(QRectF(QPointF(10.25, 90.25), QPointF(130.75, 135.75)),
                decorDeFiche(DecorsDeFiche::principal(false)));
        DecorDeBoite haut;
        haut.bord = c(0xFF2A2733);
        haut.largeurDuBord = 1;
        haut.bordEnHautSeulement = true;
        t.boite(QRectF(QPointF(30.25, 20.25), QPointF(180.75, 88.75)), haut);
    }};
    l << Recette{[](T t, M m) {
        // The square is 71.25 wide, so the clipped portrait has a radius of about 35.6, the same
        // as the plain disc drawn beside it for a portrait without a picture.
        const QRectF carre(QPointF(10.25, 10.25), QPointF(81.5, 81.5));
        QPainterPath ovale;
        ovale.addEllipse(carre);
        decouper(t, ovale);
        affiche(t, m, carre, true);
        t.restaurer();
        t.remplir(cercle(QPointF(130.25, 46.25), 35.6), couleur(couleurDePortrait(QStringLiteral("Quelso"))));
        DecorDeBoite rond;
        rond.forme = DecorDeBoite::Forme::cercle;
        rond.fond = c(0x990B0A0F);
        rond.bord = c(0x80F4F2F8);
        rond.largeurDuBord = 1;
        t.boite(QRectF(QPointF(60.25, 60.25), QPointF(101.5, 101.5)), rond);
    }};
    for (bool lisse : {false, true}) {
        l << Recette{[lisse](T t, M) {
            decouper(t, arrondi(P));
            t.remplirRect(bande(P), couleur(0x7314131A, lisse));
            t.restaurer();
        }};
    }
    l << Recette{[](T t, M) {
        sousLIdentite(t, [&t] { t.remplir(cercle(QPointF(80.25, 80.25), 20.25), couleur(0x9E14131A)); });
    }};
    l << Recette{[](T t, M) {
        // The clip is a square of 40.5 with a radius of 20.25, hence a circle. The fill starts 10
        // lower than the clip, so the top of the disc stays empty.
        decouper(t, arrondi(QRectF(QPointF(20.25, 20.25), QPointF(60.75, 60.75)), 20.25));
        t.remplirRect(QRectF(QPointF(20.25, 30.25), QPointF(60.75, 60.75)), couleur(0x9E14131A, false));
        t.restaurer();
    }};
    l << Recette{[](T t, M) {
        t.verre(QRectF(QPointF(8, 8), QPointF(148, 108)), RayonsDuVerre::enHaut(20), MatiereDuVerre::sec);
    }};
    return l;
}

// ---- scenes ------------------------------------------------------------------------

struct FormeDeVerre
{
    // Both fields are used twice, for the scene's clip and for the glass drawn inside it, which
    // keeps the two outlines identical.
    QRectF rect;
    RayonsDuVerre rayons;
};

const FormeDeVerre &feuille()
{
    // The shape is static because verreEnScene() keeps a reference to it in a closure: a local
    // value would be gone if that closure ran later. The two functions below do the same.
    static const FormeDeVerre f{QRectF(QPointF(10.25, 30.25), QPointF(160.75, 160.75)), RayonsDuVerre::enHaut(20)};
    return f;
}

const FormeDeVerre &fenetre()
{
    static const FormeDeVerre f{QRectF(QPointF(14.25, 14.25), QPointF(154.75, 124.75)), RayonsDuVerre::tous(20)};
    return f;
}

const FormeDeVerre &fenetreReelle()
{
    // This shape lies far outside the small page of 170 by 170, so it must be used with `ecran`
    // set to true.
    static const FormeDeVerre f{QRectF(QPointF(440.25, 300.25), QPointF(1000.75, 520.75)), RayonsDuVerre::tous(20)};
    return f;
}

void pageSousLeVerre(ToileDePrechauffage &t, const MaterielDePrechauffage &m, const QRectF &zone = QRectF(0, 0, 170, 170))
{
    affiche(t, m, zone);
    PeintureDePrechauffage p = couleur(0xFF0B0A0F);
    // The colour is opaque and the opacity is set apart, so about 46 % of the poster still shows
    // through.
    p.alpha = 0.54;
    t.remplirRect(zone, p);
}

void verreEnScene(ConstructeurDeScene &b, const MaterielDePrechauffage &m, const FormeDeVerre &forme, bool ecran = false,
                  std::optional<int> opacite = std::nullopt)
{
    // The page is added before the filter because a backdrop filter works on what is already
    // painted beneath it. `m` is held by reference, so the material must stay alive until the
    // builder has called these closures.
    b.ajouterImage([&m, ecran](ToileDePrechauffage &t) {
        if (ecran)
            pageSousLeVerre(t, m, QRectF(0, 0, 1440, 852));
        else
            pageSousLeVerre(t, m);
    });
    // Tests whether a value was given, not whether it is above zero: an opacity of 0 still pushes
    // a level, and the same test at the end pops it. Pushes and pops must stay equal, two without
    // an opacity and three with one.
    if (opacite)
        b.pousserOpacite(*opacite);
    b.pousserDecoupe(forme.rect, forme.rayons);
    b.pousserFiltreArriere();
    b.ajouterImage([&forme](ToileDePrechauffage &t) { t.verre(forme.rect, forme.rayons, MatiereDuVerre::flou); });
    b.retirer();
    b.retirer();
    if (opacite)
        b.retirer();
}

} // namespace

// The ends are taken from `r`, so the stops are fractions of that rectangle. On bande(P), from y =
// 88.75 to y = 161, G3 stays clear up to 0.45, which is y ≈ 121.3, then darkens to the bottom. G1
// and G5 run diagonally, G4 from left to right and the others from top to bottom.
DegradeDePrechauffage degradeSur(Degrade g, const QRectF &r)
{
    const QPointF hautGauche = r.topLeft(), basDroit = r.bottomRight();
    const QPointF haut(r.center().x(), r.top()), bas(r.center().x(), r.bottom());
    const QPointF gauche(r.left(), r.center().y()), droite(r.right(), r.center().y());
    switch (g) {
    case Degrade::G1:
        return DegradeDePrechauffage::lineaire(hautGauche, basDroit, {0xFF312D3B, 0xFF2A2733});
    case Degrade::G2:
        return DegradeDePrechauffage::lineaire(haut, bas, {0x730B0A0F, 0x000B0A0F});
    case Degrade::G3:
        return DegradeDePrechauffage::lineaire(haut, bas, {0x00000000, 0xE6000000}, {0.45, 1.0});
    case Degrade::G4:
        return DegradeDePrechauffage::lineaire(gauche, droite, {0xC70B0A0F, 0x6B0B0A0F, 0x000B0A0F}, {0.0, 0.5, 1.0});
    case Degrade::G5:
        return DegradeDePrechauffage::lineaire(hautGauche, basDroit, {0xFF1C1A24, 0xFF26232F, 0xFF2A2733});
    case Degrade::G6:
        return DegradeDePrechauffage::lineaire(haut, bas, {0xFF0B0A0F, 0xFF0B0A0F, 0x000B0A0F}, {0.0, 0.6, 1.0});
    case Degrade::G7:
        return DegradeDePrechauffage::lineaire(haut, bas, {0x00000000, 0xA8000000, 0xC4000000, 0xCC000000},
                                               {0.0, 0.24, 0.6, 1.0});
    }
    // Reached only by a value outside the enum, such as 0, since the enumerators start at 1; the
    // result is then a default gradient.
    return {};
}

QPainterPath arrondi(const QRectF &r, double rayon)
{
    return cheminArrondi(r, RayonsDuVerre::tous(rayon));
}

QRectF bande(const QRectF &r)
{
    // The strip's height is that of `r` minus 78, so `r` must be taller than 78. P gives (8.25,
    // 88.75) to (130.75, 161), a strip 72.25 high.
    return QRectF(QPointF(r.left() - 2, r.top() + 80), QPointF(r.right() + 2, r.bottom() + 2));
}

QPainterPath complexe(const QRectF &r)
{
    // Four different radii rule out the shortcuts possible for a shape whose corners are all
    // alike.
    return cheminArrondi(r, RayonsDuVerre{20, 21, 22, 23});
}

void degrade(ToileDePrechauffage &t, const QRectF &r, const DegradeDePrechauffage &g, double alpha, bool lisse)
{
    PeintureDePrechauffage p;
    p.degrade = g;
    p.alpha = alpha;
    p.lisse = lisse;
    t.remplirRect(r, p);
}

void affiche(ToileDePrechauffage &t, const MaterielDePrechauffage &m, const QRectF &r, bool lisse,
             std::optional<QColor> filtre, double opacite)
{
    // The quality is fixed at medium; recipes that want the low one call imageCouvrante()
    // themselves. The last three arguments come in another order than in this function's own
    // parameters.
    t.imageCouvrante(m.affiche, r, QualiteDImage::moyenne, opacite, filtre, lisse);
}

QRgb couleurDePortrait(const QString &nom)
{
    static constexpr QRgb palette[] = {0xFF221E29, 0xFF1C2128, 0xFF271F24, 0xFF1C1A24, 0xFF25212C, 0xFF1D2420};
    long long somme = 0;
    for (QChar u : nom)
        somme += u.unicode();
    // "Quelso" sums to 81 + 117 + 101 + 108 + 115 + 111 = 633, and 633 % 6 = 3 selects 0xFF1C1A24.
    // An empty name sums to 0 and takes the first colour.
    return palette[((somme % 6) + 6) % 6];
}

QList<Recette> recettes()
{
    // The general list is rebuilt on each call and the record-page list is appended after it.
    // Reversing the two would renumber all the drawings.
    QList<Recette> l = generales();
    l += recettesFiche();
    return l;
}

const QList<Recette> &recettesFiche()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and callers share one list.
    static const QList<Recette> l = deLaFiche();
    return l;
}

QList<RecetteDeScene> scenes()
{
    using M = const MaterielDePrechauffage &;
    using B = ConstructeurDeScene &;
    // The order gives the numbers 71 to 74. The first scene matches the large page that `ecran`
    // selects; the other three are 180 by 180 and keep the default page of 170 by 170.
    return {
        {QSizeF(1440, 852), [](B b, M m) { verreEnScene(b, m, fenetreReelle(), true); }},
        {QSizeF(180, 180), [](B b, M m) { verreEnScene(b, m, fenetre()); }},
        {QSizeF(180, 180), [](B b, M m) { verreEnScene(b, m, fenetre(), false, 128); }},
        {QSizeF(180, 180), [](B b, M m) { verreEnScene(b, m, feuille()); }},
    };
}

void pilule(ToileDePrechauffage &t)
{
    // The height is 44, so the radius of 22 gives round ends. This glass takes no picture, which
    // is why the function needs no material and can be painted without it.
    t.verre(QRectF(QPointF(20.5, 30.5), QPointF(160.5, 74.5)), RayonsDuVerre::tous(22), MatiereDuVerre::sec);
}

} // namespace quelso::prechauffage
