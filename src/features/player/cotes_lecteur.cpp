/*
 * Picks a base profile from the salon flag and the view's shorter side, then adapts it to the
 * view; the band's heights are computed from that copy. The chrome and command line sets are
 * chosen by the copy's profile name. In the salon they are also scaled by a factor recovered from
 * its title size, so the CotesLecteur value is all they need.
 */
#include "features/player/cotes_lecteur.h"

#include "app/theme.h"
#include "app/theme_qml.h"

#include <QQuickItem>

#include <algorithm>

namespace quelso {

namespace {

// The four profiles at factor 1, before a view is given.
const CotesLecteur profilSalon{QStringLiteral("salon"), {}, true, false, 0, 0, 0, 16, 6, 30, 13.5, 14.5, 26, 13, true};
// The values follow the order of the struct's fields. The four zeros and flags before the lengths
// are filled in by redimensionne.
const CotesLecteur profilBureau{QStringLiteral("bureau"), {}, false, false, 0, 0, 0, 44, 5, 31, 13, 13.5, 25, 12, true};
const CotesLecteur profilPli{QStringLiteral("pli"), {}, false, false, 0, 0, 0, 20, 5, 24, 11.5, 12, 20, 10.5, false};
const CotesLecteur profilPlie{QStringLiteral("plie"), {}, false, false, 0, 0, 0, 14, 4, 19, 10, 10.5, 16.5, 9.5, false};

// The values follow the order of the QUELSO_COTES_HABILLAGE list, so a length inserted in that
// list needs its value at the same place in all four sets.
const CotesHabillage habillageSalon{6,  6,  50, 26, 16, 22, 14.5, 2,  30, 12.5, 12, 8,  6,   2,  8,   14,
                                    22, 3,  5,  14, 18, 0,  44,   48, 15.5, 19, 20, 58, 26, 80, 280};
const CotesHabillage habillageBureau{31, 34, 44, 22, 16, 18, 14,   2,  28, 12,   12, 8,  38,  29, 14, 13,
                                     29, 3,  5,  12, 16, 0,  54,   46, 14.5, 18, 20, 72, 30, 88, 300};
const CotesHabillage habillagePli{16, 16,  44,  20, 12, 15, 12, 1,  24, 10.5, 9,  6,  20,  4,  6, 12,
                                  20, 2.5, 4.5, 12, 16, 0,  34, 38, 13, 16,   14, 44, 22, 60, 200};
const CotesHabillage habillagePlie{14, 12,  40,  19, 10, 15, 11.5, 1,  22, 10, 8,  5,  14,  2,  4, 11.5,
                                   18, 2.5, 4.5, 12, 15, 0,  28,   34, 12, 15, 12, 36, 18, 50, 170};

// Same rule here, with the order of QUELSO_COTES_LIGNE.
const CotesLigne ligneSalon{40, 44, 28, 26, 26, 19, 22, 96, 3, 11, 6, 15.5, 21, 9, 10, 10, 32, 13.5, 12, 24, 14, 5, 4};
const CotesLigne ligneBureau{44, 40, 26, 24, 25, 17, 22, 110, 3, 11, 10, 14.5, 20, 9, 6, 22, 34, 12.5, 12, 22, 18, 0, 4};
const CotesLigne lignePli{44, 44, 26, 24, 24, 16, 20, 88, 3, 10, 4, 13.5, 19, 7, 6, 8, 30, 12, 10, 22, 12, 0, 2};
const CotesLigne lignePlie{44, 44, 24, 22, 22, 15, 19, 80, 3, 10, 2, 12.5, 18, 6, 5, 4, 28, 11, 9, 21, 10, 0, 2};

// The salon factor of a set, read back from the band's title size.
double facteurSalon(const CotesLecteur &cotes) { return cotes.tailleTitreBande / 30; }

// Smaller screens keep at least 24 free at the bottom: a system inset of 10 gives 24, one of 34
// gives 34.
double reserveDuBas(const CotesLecteur &c) { return c.grandEcran ? 0 : std::max(c.margeBasSysteme, 24.0); }

} // namespace

bool grandEcranPour(QSizeF taille, bool salon)
{
    // The shorter side decides, so turning the view changes nothing: 1280 × 600 is not large
    // outside the salon.
    return salon || std::min(taille.width(), taille.height()) >= 620;
}

CotesLecteur CotesLecteur::de(const QQuickItem *item, double margeBasSysteme)
{
    // With no item the size is invalid and the factor 1, which ends in the "plie" profile.
    const bool salon = item ? TorvSalon::of(item) : false;
    const double k = item ? TorvSalon::facteurDe(item) : 1;
    const QSizeF taille = item ? item->size() : QSizeF();
    return pour(taille, salon, grandEcranPour(taille, salon), k, margeBasSysteme);
}

CotesLecteur CotesLecteur::pour(QSizeF taille, bool salon, bool grandEcran, double k, double margeBasSysteme)
{
    if (salon)
        return profilSalon.redimensionne(taille, grandEcran, k, margeBasSysteme);
    const double cote = std::min(taille.width(), taille.height());
    // A 700 × 400 view has a shorter side of 400 and gets "pli". The factor k counts in the salon
    // only; these profiles keep their lengths as they are.
    const CotesLecteur &base = cote >= 620 ? profilBureau : cote >= 360 ? profilPli : profilPlie;
    return base.redimensionne(taille, grandEcran, 1, margeBasSysteme);
}

CotesLecteur CotesLecteur::redimensionne(QSizeF vue, bool grand, double facteur, double margeBas) const
{
    CotesLecteur c = *this;
    c.taille = vue;
    c.grandEcran = grand;
    // Five percent of the view is kept free at each edge in the salon: 96 and 54 for 1920 × 1080.
    c.surbalayageX = salon ? 0.05 * vue.width() : 0;
    c.surbalayageY = salon ? 0.05 * vue.height() : 0;
    c.margeBasSysteme = margeBas;
    // The title size must stay among the scaled lengths, because facteurSalon divides it by the
    // salon's base of 30 to find the factor again. The overscan and the system inset already
    // belong to the view and are not scaled.
    for (double *v : {&c.margeBande, &c.ecartBande, &c.tailleTitreBande, &c.tailleSurtitreBande, &c.tailleService,
                      &c.tailleValeur, &c.tailleLegende})
        *v *= facteur;
    return c;
}

double CotesLecteur::basDesInstruments() const { return surbalayageY + reserveDuBas(*this); }

double CotesLecteur::peigne() const
{
    if (profil == u"salon")
        return 20;
    const double w = l();
    return w < 360 ? 15 : w < 500 ? 16 : 18;
}

double CotesLecteur::ligneService() const
{
    // A large screen sets a floor under the line's height. For "bureau", with a service size of
    // 13.5, the floor is max(19.425, 20.25) = 20.25, above 1.35 × 13.5 = 18.225; the 5.94 gap
    // brings the result to 26.19.
    double c = 0;
    if (grandEcran)
        c = std::max(1.85 * (profil == u"salon" ? 11.5 : 10.5), 1.5 * tailleService);
    return std::max(1.35 * tailleService, c) + 0.44 * tailleService;
}

double CotesLecteur::blocDecalage() const
{
    // Overline, gap, title, gap and service line, stacked. For "bureau" on a large screen: 16.25 +
    // 4.42 + 34.72 + 3.64 + 26.19 = 85.22.
    return 1.25 * tailleSurtitreBande + 0.34 * tailleSurtitreBande + 1.12 * tailleTitreBande
        + 0.28 * tailleSurtitreBande + ligneService();
}

double CotesLecteur::hautBandeDecalage() const
{
    // Adds up from the bottom of the view, starting with the same sum as basDesInstruments. The
    // taller of the title block and the value with its legend counts, so neither overflows the
    // band.
    return surbalayageY + reserveDuBas(*this) + ecartBande + peigne() + (profil == u"salon" ? 16 : 13)
        + std::max(blocDecalage(), 1.1 * tailleValeur + 3 + 1.2 * tailleLegende);
}

CotesHabillage CotesHabillage::de(const CotesLecteur &cotes)
{
    if (cotes.profil == u"salon")
        return habillageSalon.fois(facteurSalon(cotes));
    if (cotes.profil == u"pli")
        return habillagePli;
    if (cotes.profil == u"plie")
        return habillagePlie;
    // Also the answer for a profile name that matches none of the others, such as the empty one of
    // a default CotesLecteur.
    return habillageBureau;
}

CotesHabillage CotesHabillage::fois(double x) const
{
    if (x == 1)
        return *this;
    CotesHabillage c = *this;
// Going through the field list scales a newly added length without a change here.
#define QUELSO_FOIS(nom) c.nom *= x;
    QUELSO_COTES_HABILLAGE(QUELSO_FOIS)
#undef QUELSO_FOIS
    return c;
}

CotesLigne CotesLigne::de(const CotesLecteur &cotes)
{
    if (cotes.profil == u"salon") {
        const double k = facteurSalon(cotes);
        // Works on a copy of the constant. All its lengths are multiplied, then retraitPrise is
        // put back to 5, so that one does not follow the salon factor.
        CotesLigne c = ligneSalon;
#define QUELSO_FOIS(nom) c.nom *= k;
        QUELSO_COTES_LIGNE(QUELSO_FOIS)
#undef QUELSO_FOIS
        c.retraitPrise = 5;
        return c;
    }
    if (cotes.profil == u"pli")
        return lignePli;
    if (cotes.profil == u"plie")
        return lignePlie;
    return ligneBureau;
}

double hauteurDOffre(const CotesLecteur &cotes) { return CotesHabillage::de(cotes).hauteurOffre; }

StyleTexte styleDOffre(const StyleTexte &parDefaut, const CotesLecteur &cotes)
{
    // What is not set below, such as the font family, stays that of the given style.
    StyleTexte s = parDefaut;
    s.taille = CotesHabillage::de(cotes).tailleOffre;
    s.poids = 600;
    s.espacement = 0.1;
    s.hauteurLigne = 1.0;
    return s;
}

// The floor of 0 matters for an unset size, whose width is −1.
double largeurMaxDOffre(const CotesLecteur &cotes) { return std::max(0.0, 0.9 * cotes.l()); }

} // namespace quelso
