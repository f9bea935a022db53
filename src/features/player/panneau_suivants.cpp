/*
 * Decides where remote focus goes in the up-next panel and computes its sizes and scroll offsets.
 * A gesture enters through geste(), which routes it by zone to the card or tab handler; the
 * returned effect tells the page what to do, while the focus state has already changed here. Sizes
 * start from a profile's set, and the height sums serve both the card width and the test for
 * taking the bottom of the screen. The page has to call recadrer() when the card count changes,
 * since the moves rely on nbCartes.
 */
#include "features/player/panneau_suivants.h"

#include <algorithm>
#include <cmath>

namespace quelso {

// ---- Focus model

void ParcoursSuivants::ouvrir(int n, int depart, bool visible_, bool saisons_)
{
    // Each opening starts on the up-next tab, with the focus on a card, or on the tab row when
    // there is none. A start of 7 among 5 cards lands on index 4, and a negative count is taken as
    // 0. ligneAccessible is left as the page set it.
    ouvert = true;
    onglet = OngletSuivants::suivants;
    nbCartes = std::max(n, 0);
    saisons = saisons_;
    carte = nbCartes > 0 ? std::clamp(depart, 0, nbCartes - 1) : 0;
    zone = nbCartes > 0 ? ZoneSuivants::cartes : ZoneSuivants::onglets;
    viseeOnglets = 1;
    visible = visible_;
}

void ParcoursSuivants::viserCarte(int i)
{
    // With no card to aim at, the current zone keeps the focus.
    if (nbCartes <= 0)
        return;
    carte = std::clamp(i, 0, nbCartes - 1);
    zone = ZoneSuivants::cartes;
}

// Adapts an open panel to a new list without changing its tab. Focus leaves the card row only if
// the row became empty, and the tab row's aim drops from place 2 to 1 when the season chip
// disappears, so that it never rests on a missing place.
void ParcoursSuivants::recadrer(int n, int depart, bool saisons_)
{
    nbCartes = std::max(n, 0);
    saisons = saisons_;
    carte = nbCartes > 0 ? std::clamp(depart, 0, nbCartes - 1) : 0;
    if (zone == ZoneSuivants::cartes && nbCartes == 0)
        zone = ZoneSuivants::onglets;
    if (viseeOnglets == 2 && !avecPuce())
        viseeOnglets = 1;
}

void ParcoursSuivants::choisirOnglet(OngletSuivants o)
{
    onglet = o;
    // The enum's value doubles as the place in the tab row, so reordering OngletSuivants would
    // break this cast and the one made on validation.
    viseeOnglets = static_cast<int>(o);
    zone = ZoneSuivants::onglets;
}

// Counterpart of EffetSuivants::versLaLigne: until something moves the zone again, geste() answers
// butee to everything but the two closing gestures. Focus returns to the remembered card, or to
// the active tab when no card can take it.
void ParcoursSuivants::revenirDeLaLigne()
{
    if (onglet == OngletSuivants::suivants && nbCartes > 0) {
        zone = ZoneSuivants::cartes;
        return;
    }
    zone = ZoneSuivants::onglets;
    viseeOnglets = static_cast<int>(onglet);
}

void ParcoursSuivants::fermer()
{
    ouvert = false;
    zone = ZoneSuivants::cartes;
    carte = 0;
    viseeOnglets = 1;
    visible = false;
}

EffetSuivants ParcoursSuivants::geste(GestePupitre g)
{
    // Closing leaves `visible` alone: the page reads it to know whether the
    // focus goes back to the deck word.
    if (g == GestePupitre::retour || g == GestePupitre::ouvrir) {
        const bool etaitVisible = visible;
        // fermer() clears visible, hence the copy taken before it and put back after.
        fermer();
        visible = etaitVisible;
        return EffetSuivants::fermer;
    }
    // Any other gesture shows the focus, even one that then hits a stop.
    visible = true;
    switch (zone) {
    case ZoneSuivants::ligne: return EffetSuivants::butee;
    case ZoneSuivants::cartes: return gesteSurLesCartes(g);
    case ZoneSuivants::onglets: return gesteSurLesOnglets(g);
    }
    return EffetSuivants::butee;
}

EffetSuivants ParcoursSuivants::gesteSurLesCartes(GestePupitre g)
{
    switch (g) {
    case GestePupitre::valider: return nbCartes > 0 ? EffetSuivants::lire : EffetSuivants::butee;
    case GestePupitre::gauche:
        if (carte <= 0)
            return EffetSuivants::butee;
        --carte;
        return EffetSuivants::deplace;
    case GestePupitre::droite:
        // With no card the last index is -1, so this test also stops an empty row.
        if (carte >= nbCartes - 1)
            return EffetSuivants::butee;
        ++carte;
        return EffetSuivants::deplace;
    case GestePupitre::haut:
        zone = ZoneSuivants::onglets;
        // Going up aims at the season chip when there is one, otherwise at the active tab.
        viseeOnglets = avecPuce() ? 2 : static_cast<int>(onglet);
        return EffetSuivants::deplace;
    case GestePupitre::bas:
        if (!ligneAccessible)
            return EffetSuivants::butee;
        zone = ZoneSuivants::ligne;
        return EffetSuivants::versLaLigne;
    default: return EffetSuivants::butee;
    }
}

EffetSuivants ParcoursSuivants::gesteSurLesOnglets(GestePupitre g)
{
    switch (g) {
    case GestePupitre::valider:
        if (viseeOnglets == 2 && avecPuce())
            return EffetSuivants::saisons;
        // Left and right only move the aim; the tab changes here, on validation. The upper limit
        // keeps place 2, the chip, from being cast to a tab that does not exist.
        if (viseeOnglets != static_cast<int>(onglet) && viseeOnglets <= 1) {
            onglet = static_cast<OngletSuivants>(viseeOnglets);
            return EffetSuivants::onglet;
        }
        return EffetSuivants::butee;
    case GestePupitre::gauche:
        if (viseeOnglets <= 0)
            return EffetSuivants::butee;
        --viseeOnglets;
        return EffetSuivants::deplace;
    case GestePupitre::droite:
        if (viseeOnglets >= derniereVisee())
            return EffetSuivants::butee;
        ++viseeOnglets;
        return EffetSuivants::deplace;
    case GestePupitre::haut: return EffetSuivants::butee;
    case GestePupitre::bas:
        // Down prefers the cards, but only under the up-next tab; from the information tab it goes
        // straight to the command line, if that is reachable.
        if (onglet == OngletSuivants::suivants && nbCartes > 0) {
            zone = ZoneSuivants::cartes;
            return EffetSuivants::deplace;
        }
        if (ligneAccessible) {
            zone = ZoneSuivants::ligne;
            return EffetSuivants::versLaLigne;
        }
        return EffetSuivants::butee;
    default: return EffetSuivants::butee;
    }
}

// ---- Metrics

namespace {

const CotesSuivants suivantsBureau{};
// These values are positional and follow the order of the fields in CotesSuivants; a field
// inserted in the middle would shift those after it.
const CotesSuivants suivantsPli{210, 130, 10, 14, 18, 34, 20, 14, 12, 9, 2, 20, 3, 30, 12, 20, 13.5, 520};
const CotesSuivants suivantsPlie{176, 120, 9, 12, 16, 28, 12, 13, 11.5, 7, 1, 18, 2.5, 28, 11, 17, 12.5, 440};

} // namespace

CotesSuivants CotesSuivants::de(const CotesLecteur &lecteur)
{
    if (lecteur.profil == u"pli")
        return suivantsPli;
    if (lecteur.profil == u"plie")
        return suivantsPlie;
    // The reference title size is 30: a band title of 45 gives a factor of 1.5, and the widest
    // card goes from 280 to 420.
    if (lecteur.profil == u"salon")
        return suivantsBureau._fois(lecteur.tailleTitreBande / 30);
    return suivantsBureau;
}

CotesSuivants CotesSuivants::_fois(double f) const
{
    if (f == 1)
        return *this;
    CotesSuivants c = *this;
    // A new metric must be added to this list, or it keeps its unscaled value.
    for (double *v : {&c.largeurMax, &c.largeurMin, &c.rayon, &c.ecart, &c.tailleOnglet, &c.ecartOnglets,
                      &c.ecartSousOnglets, &c.tailleTitre, &c.tailleCode, &c.ecartSousImage, &c.ecartEntreLignes,
                      &c.pastilleVu, &c.hauteurProgression, &c.hauteurPuce, &c.taillePuce, &c.tailleTitreInfos,
                      &c.tailleTexteInfos, &c.largeurInfos})
        *v *= f;
    return c;
}

double CotesSuivants::ligne(double taille, double facteur, double echelleTexte)
{
    // A hair of tolerance keeps 17 × 1.25 from rounding up past a whole pixel.
    return std::ceil(taille * echelleTexte * facteur - 1e-9);
}

double CotesSuivants::hOnglets(double e) const
{
    return std::max(ligne(tailleOnglet, 1.2, e), hauteurPuce) + 10;
}

double CotesSuivants::hSousLaCarte(double e) const
{
    return ecartSousImage + ligne(tailleTitre, 1.25, e) + ecartEntreLignes + ligne(tailleCode, 1.25, e);
}

// With the default set and a text scale of 1: 42 for the tabs, 34 below them, 84.375 for the image
// of a 150-wide card at 16:9, 10 of margin and 57 of text, so 227.375.
double CotesSuivants::hauteurMinimale(double e) const
{
    return hOnglets(e) + ecartSousOnglets + largeurMin * 9 / 16 + 10 + hSousLaCarte(e);
}

double CotesSuivants::largeurDeCarte(double hauteur, double e) const
{
    // Inverse of hauteurMinimale(): what the fixed parts leave is the image height, turned into a
    // 16:9 width. With the default set at scale 1, a height of 300 leaves 157, so a card about 279
    // wide. The two sums must stay in step, or the least height no longer matches the narrowest
    // card.
    const double w = (hauteur - hOnglets(e) - ecartSousOnglets - 10 - hSousLaCarte(e)) * 16 / 9;
    return std::clamp(w, largeurMin, largeurMax);
}

// ---- Free rules

double courbeDuFondu(double marche)
{
    // Halfway through, t is 0.5 and the result is 0.875.
    const double t = 1 - std::clamp(marche, 0.0, 1.0);
    return 1 - t * t * t;
}

bool suivantsPrennentLeBas(const CotesLecteur &lecteur, double echelleTexte, double place)
{
    return place < CotesSuivants::de(lecteur).hauteurMinimale(echelleTexte);
}

QString sansVeuve(const QString &texte)
{
    constexpr QChar insecable(0x00A0);
    QString r = texte;
    // Characters are replaced one for one, so the length never changes, and only the space
    // touching the sign is converted. The bound i + 1 also covers empty and one-character texts.
    for (qsizetype i = 0; i + 1 < r.size(); ++i) {
        const QChar c = r.at(i);
        const QChar s = r.at(i + 1);
        if (c == u' ' && (s == u'!' || s == u'?' || s == u':' || s == u';' || s == u'»'))
            r[i] = insecable;
        else if (c == u'«' && s == u' ')
            r[i + 1] = insecable;
    }
    return r;
}

std::optional<double> cibleDeLaVisee(double etendue, int carte, double b, double ecart, double droite,
                                     double defilement, double largeurVue, double maxDefilement)
{
    if (etendue <= 0)
        return std::nullopt;
    const double gauche = carte * etendue;
    double cible = defilement;
    // Right edge of the card without the gap that follows it. With an extent of 200, a gap of 22,
    // an inset of 40, a right margin of 30 and a view of 800 at offset 0, card 4 ends at 1018,
    // beyond 770, so the target is 248.
    const double bord = b + (carte + 1) * etendue - ecart;
    if (gauche < defilement)
        cible = gauche;
    else if (bord > defilement + largeurVue - droite)
        cible = bord - largeurVue + droite;
    cible = std::clamp(cible, 0.0, std::max(0.0, maxDefilement));
    // A move of half a pixel or less counts as already in place, which avoids starting a scroll
    // for a rounding difference.
    if (std::abs(cible - defilement) <= 0.5)
        return std::nullopt;
    return cible;
}

} // namespace quelso
