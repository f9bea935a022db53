/*
 * Computes the layout numbers of a page's first screen from sizes, insets and a text measure.
 * CotesFiche::de comes first, since its scale and margin feed the hero plan, the button widths and
 * the packing of slots into lines. planPleinCadre then sets the hero's height and the split line,
 * and planDuRang divides the action slots into lines using worst-case labels. rangeeAuCentre
 * places one such line, including a trailer slot that is partly revealed. Nothing is kept between
 * calls.
 */
#include "features/detail/premier_ecran.h"

#include "app/theme.h"
#include "l10n/gen/app_localizations.h"
#include "platform/mesure_texte_gui.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

// Infinite, NaN, zero and negative sizes all fail, which makes the callers fall back to the
// screen's size.
bool utilisable(double v) { return std::isfinite(v) && v > 0; }

} // namespace

CotesFiche CotesFiche::de(const EntreesCotes &e)
{
    CotesFiche c;
    const double w = utilisable(e.largeurContraintes) ? e.largeurContraintes : e.largeurEcran;
    const double k = e.salon ? e.k : 1.0;
    const bool large = !e.salon && w >= 900;
    c.salon = e.salon;
    c.largeur = w;
    // Outside salon mode, a width of 1000 gives scale 1.25, margin 65 and a column of 556.25,
    // below the 870 left between the margins. The margin needs the scale, and the column needs
    // both, so the order matters.
    c.echelle = e.salon ? 1.3 * k : large ? 1.25 : 1.15;
    c.marge = large ? 52 * c.echelle : e.salon ? 36 * k : TorvSpace::page(w, e.paddingGauche, e.paddingDroit);
    const double contenu = std::max(0.0, w - 2 * c.marge);
    c.colonne = std::min(445 * c.echelle, e.salon ? 0.56 * w : contenu);
    c.echelleTexte = e.echelleTexte;
    c.compacte = !e.salon && w < 560;
    return c;
}

// The share of the width takes over on narrow pages: at width 400 and scale 1.15, 105.8 is cut to
// 88.
double CotesFiche::hauteurDuLogo() const { return std::min(92 * echelle, 0.22 * largeur); }
double CotesFiche::corpsDuTitre() const { return std::min(44 * echelle, 0.11 * largeur); }
double CotesFiche::largeurUtile() const { return std::max(0.0, largeur - 2 * marge); }

double basDuBloc(int n)
{
    // Gaps, the metadata line (a badge is taller than a text line), three
    // synopsis lines, then the action lines and the gaps between them.
    return 14 + 16.96 + 14 + 61.44 + 18 + 41.6 * n + 8 * (n - 1);
}

PlanPleinCadre planPleinCadre(const EntreesPlan &e, const CotesFiche &cotes, int n)
{
    n = std::max(1, n);
    const double s = cotes.echelle;
    const double v = utilisable(e.hauteurContraintes) ? e.hauteurContraintes : e.hauteurEcran;
    const double haut = e.retraitHaut;
    const double vp = std::max(0.0, v - e.insetBas);
    // Height of a 16:9 picture across the full width.
    const double f = cotes.largeur * 9 / 16;
    const double b = s * basDuBloc(n);
    // The room the title block leaves under the top inset: 24, or below the
    // Back pill (12 under the inset, 44 high) and 12 more when the page draws it.
    const double degagement = e.avecRetour ? 12 + 44 + 12 : 24;
    // Highest position the split line may take while the title block still fits above it.
    const double m = haut + degagement + 77.12 * s;
    const double besoin = m + b + 112 * s;
    const double plafond = std::min(1.7 * f, std::max(f, vp));
    // The hero grows from the 16:9 height towards what its content needs, up to the ceiling, then
    // is cut to the visible height but not below half the 16:9 height. At width 400, scale 1.15,
    // visible height 800, one line and no top inset or Back pill, f is 225, the need 432.4 and the
    // ceiling 382.5, so h is 382.5.
    const double h = std::min(std::max(f, std::min(besoin, plafond)), std::max(vp, f / 2));
    double partage = h - 112 * s - b;
    // When the hero is exactly as tall as it needs to be, the raw split is m
    // itself, but the subtraction can land a hair below it; that must not count
    // as a hero too short for its block, which would push the block ~0.86 H down.
    if (partage >= m - 1e-6)
        partage = std::max(partage, m);
    else
        partage = std::max(m, 0.86 * h);
    // Height of the block down to the end of its first action line. That line must end at least 8
    // above the visible bottom, so the split moves up if needed: with 500 visible in the same
    // example, 519.85 exceeds 492 and the split becomes 301.1.
    const double t = b - 49.6 * s * (n - 1);
    if (partage + t > vp - 8)
        partage = std::max(haut + degagement, vp - 8 - t);
    PlanPleinCadre p;
    p.retraitHaut = haut;
    // Equals the top inset without the Back pill, and 44 lower with it.
    p.hautDuBloc = haut + degagement - 24;
    p.hauteurDuHeros = h;
    p.ligneDePartage = partage;
    p.finDuBloc = partage + b;
    p.hauteurMinDuHeros = partage + b + 70 * s;
    return p;
}

// The 6 taken from the gap is the 6 added to the slot's height, so lines stay 49.6 times the scale
// apart: at 1.25, 58 plus 4 is 62. The floor at 0 matters for scales under 0.75.
double ecartDuRang(const CotesFiche &cotes) { return std::max(0.0, 8 * cotes.echelle - 6); }
double hauteurDuRang(const CotesFiche &cotes) { return 41.6 * cotes.echelle + 6; }
double largeurDuRond(const CotesFiche &cotes) { return 41.6 * cotes.echelle + 6; }

MesureDeLibelle mesureDeLibelleDuTheme()
{
    return [](const QString &libelle, double taille, int poids, double espacement) {
        return MesureTexte::largeur(libelle, familleDuTheme, taille, poids, espacement);
    };
}

double largeurDeBouton(const MesureDeLibelle &mesure, const CotesFiche &cotes, const QString &libelle)
{
    const double s = cotes.echelle;
    // Always the primary style: the widest a label can be.
    const double texte = std::ceil(mesure(libelle, 12.8 * s, 600, 0.1));
    // At scale 1.25 a text of 60 gives 60 + 44 + 16 + 10 + 8 = 138.
    return texte + 2 * 17.6 * s + 12.8 * s + 8 * s + 6 + 2;
}

// Widths come from the longest label each slot may show, so the split into lines does not depend
// on which label is current.
PlanDuRang planDuRang(const MesureDeLibelle &mesure, const CotesFiche &cotes, bool francais, bool avecListe,
                      bool episodique)
{
    auto plusLarge = [&](const QStringList &libelles) {
        double l = 0;
        for (const QString &x : libelles)
            l = std::max(l, largeurDeBouton(mesure, cotes, x));
        return l;
    };
    // Worst-case labels: a two-digit season and a three-digit episode.
    const AppLocalizations &m = textes(francais);
    QStringList lecture{m.commonPlay(), m.commonResume()};
    if (episodique) {
        const QString code = u" S10 · E100"_qs;
        lecture += QStringList{m.detailStart(), m.commonResume() + code, m.detailContinue() + code,
                               m.detailStart() + code, m.detailRewatch() + code};
    }
    PlanDuRang plan;
    plan.largeurs[PlaceDuRang::lecture] = plusLarge(lecture);
    plan.largeurs[PlaceDuRang::bandeAnnonce] = plusLarge({textes(francais).detailTrailer()});
    if (avecListe)
        plan.largeurs[PlaceDuRang::liste] = plusLarge({m.commonMyList(), m.commonInMyList()});
    plan.largeurs[PlaceDuRang::rond] = largeurDuRond(cotes);
    plan.places = {PlaceDuRang::lecture, PlaceDuRang::bandeAnnonce};
    if (avecListe)
        plan.places.push_back(PlaceDuRang::liste);
    plan.places.push_back(PlaceDuRang::rond);
    plan.ecart = ecartDuRang(cotes);
    plan.largeurUtile = cotes.largeurUtile();

    // Compact pages use a fixed split with no width test, and the second line holds at least the
    // trailer.
    if (cotes.compacte) {
        plan.lignes.push_back({PlaceDuRang::lecture, PlaceDuRang::rond});
        std::vector<PlaceDuRang> seconde;
        if (avecListe)
            seconde.push_back(PlaceDuRang::liste);
        seconde.push_back(PlaceDuRang::bandeAnnonce);
        plan.lignes.push_back(seconde);
        return plan;
    }
    // Greedy packing in slot order. With 400 available, a gap of 4 and widths 200, 150, 180 and
    // 58, the first two take 354, the third would reach 538 and opens a new line, and the fourth
    // joins it at 242. A slot wider than the page still gets a line of its own.
    std::vector<PlaceDuRang> ligne;
    double utilise = 0;
    for (PlaceDuRang p : plan.places) {
        const double l = plan.largeurs.value(p);
        if (ligne.empty()) {
            ligne.push_back(p);
            utilise = l;
        } else if (utilise + plan.ecart + l <= plan.largeurUtile) {
            ligne.push_back(p);
            utilise += plan.ecart + l;
        } else {
            plan.lignes.push_back(ligne);
            ligne = {p};
            utilise = l;
        }
    }
    if (!ligne.empty())
        plan.lignes.push_back(ligne);
    // A trailer alone on a line always comes last.
    for (std::size_t i = 0; i + 1 < plan.lignes.size(); ++i) {
        if (plan.lignes[i] == std::vector<PlaceDuRang>{PlaceDuRang::bandeAnnonce}) {
            auto seule = plan.lignes[i];
            plan.lignes.erase(plan.lignes.begin() + long(i));
            plan.lignes.push_back(seule);
            break;
        }
    }
    return plan;
}

double PlanDuRang::placeDeLaLecture(bool avecBandeAnnonce) const
{
    // Each other slot on the play button's line costs its width plus a gap: 400 with a trailer of
    // 150 and a gap of 4 leaves 246, or 400 when the trailer is absent.
    double reste = largeurUtile;
    for (const auto &ligne : lignes) {
        if (std::find(ligne.begin(), ligne.end(), PlaceDuRang::lecture) == ligne.end())
            continue;
        for (PlaceDuRang p : ligne) {
            double l = 0;
            if (p == PlaceDuRang::bandeAnnonce)
                l = avecBandeAnnonce ? largeurs.value(p) : 0;
            else if (p != PlaceDuRang::lecture)
                l = largeurs.value(p);
            if (l > 0)
                reste -= l + ecart;
        }
        break;
    }
    return std::max(0.0, reste);
}

bool avantDansLOrdreDuRang(const QRectF &a, const QRectF &b)
{
    if (std::abs(a.center().y() - b.center().y()) > a.height() / 2)
        return a.top() < b.top();
    return a.left() < b.left();
}

// Shares a width among the slots of one line. The round slot has a fixed width, empty slots take
// nothing, and the rest split the free space by weight, the trailer weighing its visibility t. A
// trailer is not treated as empty whatever the flags say, and a flag list shorter than the line
// counts as not empty.
std::vector<CaseCentree> rangeeAuCentre(const std::vector<PlaceDuRang> &ligne, const std::vector<bool> &vides,
                                        double a, double t, double ecart, double largeurRond)
{
    const std::size_t n = ligne.size();
    auto vide = [&](std::size_t i) { return ligne[i] != PlaceDuRang::bandeAnnonce && i < vides.size() && vides[i]; };
    auto visibilite = [&](std::size_t i) { return ligne[i] == PlaceDuRang::bandeAnnonce ? t : 1.0; };
    auto poids = [&](std::size_t i) {
        if (vide(i))
            return 0.0;
        switch (ligne[i]) {
        case PlaceDuRang::bandeAnnonce: return t;
        case PlaceDuRang::rond: return 0.0;
        default: return 1.0;
        }
    };
    double g = 0, r = 0, somme = 0;
    bool premier = true;
    int nonVides = 0, ponderables = 0;
    for (std::size_t i = 0; i < n; ++i) {
        somme += poids(i);
        if (vide(i))
            continue;
        ++nonVides;
        if (ligne[i] == PlaceDuRang::rond)
            r += largeurRond;
        else
            ++ponderables;
        if (visibilite(i) > 0) {
            if (!premier)
                g += visibilite(i) * ecart;
            premier = false;
        }
    }
    // With a width of 400, a gap of 4, a round slot of 58 and t at 0.5, a line of play, trailer
    // and round slot has gaps of 2 and 4. The free 336 splits into 224 and 112, while the
    // trailer's final width is 167.
    const double libre = std::max(0.0, a - r - g);
    const double pleine = ponderables > 0 ? std::max(0.0, a - r - (nonVides - 1) * ecart) / ponderables : 0;

    std::vector<CaseCentree> cases(n);
    double x = 0;
    premier = true;
    for (std::size_t i = 0; i < n; ++i) {
        CaseCentree &c = cases[i];
        c.place = ligne[i];
        const double v = visibilite(i);
        if (vide(i) || v <= 0)
            continue;
        if (!premier)
            x += v * ecart;
        premier = false;
        // With no weight in the line, the test on the sum avoids a division by zero.
        const double part = ligne[i] == PlaceDuRang::rond ? largeurRond : somme > 0 ? libre * poids(i) / somme : 0;
        c.dessinee = true;
        c.x = x;
        c.visible = part;
        // A trailer on its way in is laid out at its final width and revealed.
        c.largeur = (ligne[i] == PlaceDuRang::bandeAnnonce && t > 0 && t < 1) ? pleine : part;
        x += part;
    }
    // Weighted slots normally fill the width and the shift is 0. A round slot of 58 alone in 400
    // moves by 171.
    const double decalage = (a - x) / 2;
    for (CaseCentree &c : cases)
        if (c.dessinee)
            c.x += decalage;
    return cases;
}

} // namespace quelso
