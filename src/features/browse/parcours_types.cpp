/*
 * Checks sort keys and turns film and series rows into the title items of grids and rails.
 */
#include "features/browse/parcours_types.h"

namespace quelso {

bool triConnu(const QString &tri)
{
    // The match is exact, including case and spaces; the grid reader refuses other texts.
    return tri == kTriRecents || tri == kTriBayes || tri == kTriAlpha || tri == kTriNotePanel;
}

ApercuFiche BrowseItem::apercu() const
{
    ApercuFiche a;
    a.titre = title;
    a.visuel = poster;
    a.fond = backdrop;
    a.annee = year;
    a.note = rating;
    return a;
}

BrowseItem BrowseItem::avecVu(bool vu) const
{
    BrowseItem copie = *this;
    copie.seen = vu;
    return copie;
}

BrowseItem BrowseItem::depuisFilm(const VodItem &film, bool vu)
{
    // Values follow the field order of `BrowseItem`, so moving a field there means moving it here
    // and in `depuisSerie`. Films get no backdrop.
    return {QStringLiteral("/movie/") + QString::number(film.id), film.cleanName, QStringLiteral("movie"),
            film.groupKey, film.icon, film.rating, film.year, film.addedTs, vu, std::nullopt};
}

BrowseItem BrowseItem::depuisSerie(const SeriesItem &serie, bool vu)
{
    return {QStringLiteral("/series/") + QString::number(serie.id), serie.cleanName, QStringLiteral("tv"),
            serie.groupKey, serie.cover, serie.rating, serie.year, serie.addedTs, vu, serie.backdrop};
}

} // namespace quelso
