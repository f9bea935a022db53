#include "features/detail/rail_des_similaires.h"

#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "data/fond/executeur_de_fond.h"
#include "data/repo/repo.h"

namespace quelso {

namespace {

QVariant texteOuRien(const std::optional<QString> &t)
{
    return t && !t->isEmpty() ? QVariant(*t) : QVariant();
}

QVariantMap carte(const QString &genre, qint64 id, const QString &titre, std::optional<qint64> annee,
                  const std::optional<QString> &affiche, const std::optional<QString> &visuel, bool vu, bool nouveau)
{
    return QVariantMap{{QStringLiteral("genre"), genre},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("titre"), titre},
                       {QStringLiteral("annee"), annee ? QVariant(*annee) : QVariant()},
                       {QStringLiteral("affiche"), texteOuRien(affiche)},
                       {QStringLiteral("visuel"), texteOuRien(visuel)},
                       {QStringLiteral("vu"), vu},
                       {QStringLiteral("nouveau"), nouveau}};
}

} // namespace

QVariantMap carteSimilaire(const VodItem &film, const MarquesDesSimilaires &marques)
{
    return carte(QStringLiteral("film"), film.id, film.cleanName, film.year, film.icon, film.backdrop,
                 marques.filmsVus.contains(film.groupKey), marques.nouveauxFilms.contains(film.groupKey));
}

QVariantMap carteSimilaire(const SeriesItem &serie, const MarquesDesSimilaires &marques)
{
    return carte(QStringLiteral("serie"), serie.id, serie.cleanName, serie.year, serie.cover, serie.backdrop,
                 marques.seriesVues.contains(serie.groupKey), marques.nouvellesSeries.contains(serie.groupKey));
}

namespace {
template <class A, class B>
QVariantList cartes(const std::vector<A> &propres, const std::vector<B> &autres, const MarquesDesSimilaires &marques)
{
    QVariantList l;
    for (const A &t : propres)
        l.append(carteSimilaire(t, marques));
    for (const B &t : autres)
        l.append(carteSimilaire(t, marques));
    return l;
}
} // namespace

QVariantList cartesDesSimilaires(const std::vector<VodItem> &films, const std::vector<SeriesItem> &sagaSeries,
                                 const MarquesDesSimilaires &marques)
{
    return cartes(films, sagaSeries, marques);
}

QVariantList cartesDesSimilaires(const std::vector<SeriesItem> &series, const std::vector<VodItem> &sagaFilms,
                                 const MarquesDesSimilaires &marques)
{
    return cartes(series, sagaFilms, marques);
}

QFuture<std::optional<std::vector<VodItem>>> relireLesSimilaires(Conteneur &conteneur, const VodItem &film, int version)
{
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
