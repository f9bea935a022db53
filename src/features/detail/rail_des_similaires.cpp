/*
 * Turns film and series records into the rail's cards and hands the re-read of similar titles to
 * the background executor. Both kinds of record go through one private builder, so their cards
 * differ only in the kind string and in which pair of mark sets is looked up. The list overloads
 * share a template that keeps the page's own kind ahead of the other kind's saga titles.
 */
#include "features/detail/rail_des_similaires.h"

#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "data/fond/executeur_de_fond.h"
#include "data/repo/repo.h"

namespace quelso {

namespace {

CarteSimilaire carte(const QString &genre, qint64 id, const QString &titre, std::optional<qint64> annee,
                     const std::optional<QString> &affiche, const std::optional<QString> &visuel, bool vu,
                     bool nouveau)
{
    // Optional fields are flattened for QML: a missing year becomes 0, a missing poster or
    // backdrop an empty string.
    return CarteSimilaire{genre, id, titre, int(annee.value_or(0)), affiche.value_or(QString()),
                          visuel.value_or(QString()), vu, nouveau};
}

} // namespace

CarteSimilaire carteSimilaire(const VodItem &film, const MarquesDesSimilaires &marques)
{
    // Marks are looked up by group key, not by row id, so rows that share a group key show the
    // same marks.
    return carte(QStringLiteral("film"), film.id, film.cleanName, film.year, film.icon, film.backdrop,
                 marques.filmsVus.contains(film.groupKey), marques.nouveauxFilms.contains(film.groupKey));
}

CarteSimilaire carteSimilaire(const SeriesItem &serie, const MarquesDesSimilaires &marques)
{
    return carte(QStringLiteral("serie"), serie.id, serie.cleanName, serie.year, serie.cover, serie.backdrop,
                 marques.seriesVues.contains(serie.groupKey), marques.nouvellesSeries.contains(serie.groupKey));
}

namespace {
template <class A, class B>
QList<CarteSimilaire> cartes(const std::vector<A> &propres, const std::vector<B> &autres,
                             const MarquesDesSimilaires &marques)
{
    QList<CarteSimilaire> l;
    // Overload resolution picks the card builder for each element type. Input order is kept and
    // nothing is deduplicated here.
    for (const A &t : propres)
        l.append(carteSimilaire(t, marques));
    for (const B &t : autres)
        l.append(carteSimilaire(t, marques));
    return l;
}
} // namespace

QList<CarteSimilaire> cartesDesSimilaires(const std::vector<VodItem> &films, const std::vector<SeriesItem> &sagaSeries,
                                          const MarquesDesSimilaires &marques)
{
    return cartes(films, sagaSeries, marques);
}

QList<CarteSimilaire> cartesDesSimilaires(const std::vector<SeriesItem> &series, const std::vector<VodItem> &sagaFilms,
                                          const MarquesDesSimilaires &marques)
{
    return cartes(series, sagaFilms, marques);
}

QFuture<std::optional<std::vector<VodItem>>> relireLesSimilaires(Conteneur &conteneur, const VodItem &film, int version)
{
    // The version travels in the request's context, next to the repository it reads from.
    return conteneur.lire(executeurDeFondProvider)
        .demander(DemandeSimilairesFilms{film}, contexteDeFond(conteneur.lire(repoProvider), version));
}

QFuture<std::optional<std::vector<SeriesItem>>> relireLesSimilaires(Conteneur &conteneur, const SeriesItem &serie,
                                                                    int version)
{
    return conteneur.lire(executeurDeFondProvider)
        .demander(DemandeSimilairesSeries{serie}, contexteDeFond(conteneur.lire(repoProvider), version));
}

} // namespace quelso
