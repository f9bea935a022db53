/*
 * Compares the start of the rail's key with a fixed list of kinds and returns the message of the
 * one that matches, in a film or a series form where the kind has both.
 */
#include "features/browse/titre_de_rangee.h"
#include "l10n/gen/app_localizations.h"

namespace quelso {

QString titreDeRangee(const QString &cle, const QString &parametre, bool films, bool francais,
                      const QString &titreDuPlan)
{
    const AppLocalizations &t = textes(francais);
    // "genre:abc" gives "genre", and a key without a colon gives itself whole. What follows the
    // colon is not read here: the text set inside the heading comes from parametre.
    const QString base = cle.section(u':', 0, 0);
    if (base == u"because")
        return films ? t.browseRailBecauseMovie(parametre) : t.browseRailBecauseShow(parametre);
    if (base == u"taste")
        return films ? t.browseRailTasteMovie(parametre) : t.browseRailTasteShow(parametre);
    if (base == u"genre")
        return films ? t.browseRailGenreMovie(parametre) : t.browseRailGenreShow(parametre);
    if (base == u"actor")
        return t.browseRailActor(parametre);
    if (base == u"director")
        return t.browseRailDirector(parametre);
    if (base == u"week")
        return films ? t.browseRailWeekMovie() : t.browseRailWeekShow();
    if (base == u"gems")
        return t.browseRailGems();
    if (base == u"short")
        return t.browseRailShort();
    if (base == u"newEpisodes")
        return t.browseRailNewEpisodes();
    if (base == u"classics")
        return films ? t.browseRailClassicsMovie() : t.browseRailClassicsShow();
    if (base == u"fresh")
        return films ? t.browseRailFreshMovie() : t.browseRailFreshShow();
    // An empty key also ends here.
    return titreDuPlan;
}

} // namespace quelso
