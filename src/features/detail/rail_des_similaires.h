#pragma once
// The similar-titles rail of a record page: the titles of the record's own
// kind (saga relatives first, then similar titles not already among them),
// then the saga relatives of the other kind. The rail takes its page's list
// at each page build; a catalogue change seen while the page is open makes it
// read the similar part again on the bulk worker, keeping the saga head.
#include "data/demandes/demandes_fiches.h"
#include "data/models.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace quelso {

class Conteneur;

// Saga titles first, then the similar titles whose group key is not among
// theirs, in their own order.
template <class Titre>
std::vector<Titre> sagaPuisSimilaires(const std::vector<Titre> &saga, const std::vector<Titre> &similaires)
{
    std::vector<Titre> liste(saga.begin(), saga.end());
    QSet<QString> cles;
    for (const Titre &t : saga)
        cles.insert(t.groupKey);
    for (const Titre &t : similaires)
        if (!cles.contains(t.groupKey))
            liste.push_back(t);
    return liste;
}

// The marks a card takes from its record.
struct MarquesDesSimilaires {
    QSet<QString> filmsVus;
    QSet<QString> seriesVues;
    QSet<QString> nouveauxFilms;
    QSet<QString> nouvellesSeries;
};

// One card of the rail, with the title's kind ("film" or "serie") and id.
// The page makes the card's approach and open actions from its place.
struct CarteSimilaire
{
    Q_GADGET
    QML_VALUE_TYPE(carteSimilaire)
    Q_PROPERTY(QString genre MEMBER genre)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(int annee MEMBER annee)
    Q_PROPERTY(QString affiche MEMBER affiche)
    Q_PROPERTY(QString visuel MEMBER visuel)
    Q_PROPERTY(bool vu MEMBER vu)
    Q_PROPERTY(bool nouveau MEMBER nouveau)

public:
    QString genre;
    qint64 id = 0;
    QString titre;
    int annee = 0; // 0: unknown
    QString affiche; // "": none
    QString visuel;
    bool vu = false;
    bool nouveau = false;
    bool operator==(const CarteSimilaire &) const = default;
};

struct CartesSimilairesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CarteSimilaire>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CarteSimilaire)
};

CarteSimilaire carteSimilaire(const VodItem &film, const MarquesDesSimilaires &marques);
CarteSimilaire carteSimilaire(const SeriesItem &serie, const MarquesDesSimilaires &marques);

// The rail's state; `Titre` is the own kind (films for the film page, series
// for the series page).
template <class Titre>
class RailDesSimilaires
{
public:
    // The page's build: the rail shows the page's list again.
    void prendre(std::vector<Titre> liste, int nombreDeSaga)
    {
        composant_ = std::move(liste);
        nombreDeSaga_ = nombreDeSaga;
        titres_ = composant_;
    }

    // The rail's build with the current catalogue version: the version to
    // re-read for, when one was seen before and it changed since.
    std::optional<int> construire(int versionDuCatalogue)
    {
        std::optional<int> relire;
        if (catalogueVu_ && *catalogueVu_ != versionDuCatalogue)
            relire = versionDuCatalogue;
        catalogueVu_ = versionDuCatalogue;
        return relire;
    }

    // The answer of the re-read for version v; true when the shown list changed.
    // Late (a later version seen), failed and empty answers are ignored.
    bool appliquer(int version, const std::optional<std::vector<Titre>> &reponse)
    {
        if (catalogueVu_ != version || !reponse || reponse->empty())
            return false;
        const auto fin = composant_.begin() + std::min<std::ptrdiff_t>(nombreDeSaga_, std::ssize(composant_));
        titres_ = sagaPuisSimilaires(std::vector<Titre>(composant_.begin(), fin), *reponse);
        return true;
    }

    const std::vector<Titre> &titres() const { return titres_; }
    std::optional<int> catalogueVu() const { return catalogueVu_; }

private:
    std::vector<Titre> composant_;
    std::vector<Titre> titres_;
    int nombreDeSaga_ = 0;
    std::optional<int> catalogueVu_;
};

using SimilairesDuFilm = RailDesSimilaires<VodItem>;
using SimilairesDeLaSerie = RailDesSimilaires<SeriesItem>;

// The cards in order: the own-kind titles, then the other kind's saga titles.
QList<CarteSimilaire> cartesDesSimilaires(const std::vector<VodItem> &films, const std::vector<SeriesItem> &sagaSeries,
                                          const MarquesDesSimilaires &marques);
QList<CarteSimilaire> cartesDesSimilaires(const std::vector<SeriesItem> &series, const std::vector<VodItem> &sagaFilms,
                                          const MarquesDesSimilaires &marques);

// Sends the re-read of a record's similar titles to the bulk worker, for
// catalogue version `version`; the answer is nothing when the request failed
// or was replaced. Callers name the future before they await it.
QFuture<std::optional<std::vector<VodItem>>> relireLesSimilaires(Conteneur &conteneur, const VodItem &film, int version);
QFuture<std::optional<std::vector<SeriesItem>>> relireLesSimilaires(Conteneur &conteneur, const SeriesItem &serie,
                                                                    int version);

} // namespace quelso
