/*
 * Works out the words, width and fill of the next-episode card, and the rectangle that subtitles
 * must leave free for it or for the skip button. These are free functions without state: the
 * caller passes language, metrics and style. The subtitle rectangle reuses the card's own
 * measurement, so a change to the card's layout moves the subtitles with it.
 */
#include "features/player/carte_de_suite.h"

#include "data/naming.h"
#include "features/player/contexte_episode.h"
#include "l10n/gen/app_localizations.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

PlaceDansLaSerie placeDe(const Episode &e)
{
    return PlaceDansLaSerie{static_cast<int>(e.season), static_cast<int>(e.episode)};
}

// One line at the style's font; the metrics go with the call.
double largeurDe(const StyleTexte &style, const QString &texte)
{
    // Rounded up so that a fractional advance does not leave the text slightly wider than its box.
    return std::ceil(QFontMetricsF(style.police()).horizontalAdvance(texte));
}

} // namespace

QString _motDeLaSuite(bool francais, std::optional<qint64> saisonEnCours, const Episode &suivant)
{
    // An unknown playing season counts as the next episode's own, which gives the short wording.
    // From season 1, episode 1 of season 2 names its season, while a special of season 0 does not.
    const qint64 saison = saisonEnCours.value_or(suivant.season);
    if (suivant.season == saison || suivant.season < 1)
        return textes(francais).playerEpisode1().arg(suivant.episode);
    return titreDEpisode(francais, placeDe(suivant), true);
}

QString sousTitreDeLaCarte(bool francais, const Episode &episode, const QString &titreDeSerie)
{
    QString t = titreDEpisode(francais, placeDe(episode));
    if (const std::optional<QString> propre = _titrePropre(episode, titreDeSerie))
        t += u" — " + *propre;
    return t;
}

QString libelleSecondaireDeLaCarte(bool francais, bool aLaFin)
{
    if (aLaFin)
        return textes(francais).commonCancel();
    return textes(francais).playerWatchCredits();
}

QString detailDuDecompte(bool francais, int secondes)
{
    return textes(francais).playerIn1S().arg(secondes);
}

double cibleDuRemplissage(const CarteDeSuite &carte, int longueurS)
{
    if (carte.enVol)
        return 1;
    // With a length of 10, 10 seconds left gives 0.1 and 1 second left gives 1, so the pill is
    // full before the count reaches zero. The length is tested to avoid dividing by zero.
    if (carte.secondes && longueurS > 0)
        return std::clamp(1.0 - (*carte.secondes - 1) / static_cast<double>(longueurS), 0.0, 1.0);
    return 0;
}

double largeurDeLaCarteDeSuite(const GeometrieRive &g)
{
    return std::min(largeurMaxDOffre(g.lecteur), g.lecteur.l() - g.gauche - g.droite);
}

FormeDeLaCarte formeDeLaCarteDeSuite(const CotesHabillage &h, const StyleTexte &style, bool francais,
                                     const QString &mot, const QString &secondaire, double largeurMax)
{
    StyleTexte gras = style;
    // The pill's words are measured at weight 600 whatever weight the caller passes; the secondary
    // label keeps the given style.
    gras.poids = 600;
    const double a = h.retraitOffre;
    const double b = h.iconeOffre;
    const double w1 = largeurDe(gras, mot);
    // Measured on the longest countdown whatever the setting, so the card
    // keeps its width while the seconds change.
    const double w2 = largeurDe(gras, u"  ·  " + detailDuDecompte(francais, 15));
    const double w3 = largeurDe(style, secondaire);
    // Icon, padding and inner gap come before the texts: a retrait of 10 and an icon of 20 give 24
    // + 20 + 3 = 47.
    const double pilule = 1.2 * b + 2 * a + 0.3 * a + w1 + w2;
    const double ecart = 0.6 * a;
    double second = 2 * a + w3;
    FormeDeLaCarte f;
    // When both buttons and their gap do not fit, the secondary one loses its label and becomes as
    // wide as the offer is high.
    if (second + ecart + pilule > largeurMax) {
        f.compact = true;
        second = h.hauteurOffre;
    }
    f.largeur = second + ecart + pilule;
    return f;
}

OffreAEviter offreAEviterParLaReplique(const GeometrieRive &g, const StyleTexte &style, bool francais,
                                       bool riveMontree, Invite invite, const QString &mot)
{
    const CotesHabillage &h = g.habillage;
    OffreAEviter o;
    // The skip button has one label and a simple width; other invites are measured as the card,
    // with "cancel" as secondary label only at the end of an episode.
    if (invite == Invite::passerIntro)
        o.largeur = largeurDe(style, textes(francais).playerSkipIntro())
                    + h.iconeOffre + 3 * h.retraitOffre;
    else
        o.largeur = formeDeLaCarteDeSuite(h, style, francais, mot,
                                          libelleSecondaireDeLaCarte(francais, invite == Invite::finDEpisode),
                                          largeurDeLaCarteDeSuite(g))
                        .largeur;
    o.droite = g.droite;
    o.bas = g.yBarre() + h.ecartOffres;
    o.hauteur = h.hauteurOffre;
    o.marge = 0.2 * h.hauteurOffre;
    // The top limit moves below the header while the edge is shown, so that subtitles pushed up by
    // the offer do not run into it.
    o.plafond = g.haut + (riveMontree ? h.hauteurHaut + h.ecartPorte : 0);
    return o;
}

} // namespace quelso
