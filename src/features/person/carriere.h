#pragma once
// A person's page: the films and series of the local catalogue in which the
// person directed or played, computed on the gesture worker and kept in the
// gesture memo under the person's name and the active profile, so that a page
// opened again shows its last result at once.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"
#include "data/recherche/recherche.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace quelso {

class Repo;

// One film or series of the person's rails.
struct OeuvreDePersonne {
    std::optional<qint64> annee;
    bool film = true;
    std::optional<QString> fond;
    QString groupKey;
    std::optional<double> note;
    qint64 pk = 0;
    QString titre;
    std::optional<QString> visuel;
};

struct Carriere {
    std::vector<OeuvreDePersonne> directed;
    std::vector<OeuvreDePersonne> acted;
    std::optional<QString> photo;
    QSet<QString> watchedFilms;
    QSet<QString> watchedSeries;
    qint64 count = 0;
};

// The films and the series (each newest year first) as one list: the series
// goes first only when its year is strictly greater (a missing year counts as
// -1, so a film wins a tie), then what is left of the films, then of the series.
std::vector<OeuvreDePersonne> fusionnerLesOeuvres(const OeuvresLiees &oeuvres);

// Both rails, the distinct count over "m:"/"t:" keys, the photo and, with a
// profile, what it has watched.
Carriere calculerLaCarriere(Repo &repo, const QString &nom, std::optional<qint64> profileId);

// "personne|" + name + "|" + the profile id, or "null" without a profile.
QString cleDeLaCarriere(const QString &nom, std::optional<qint64> profileId);

// The card's subtitle: "Note 7,8" / "Rating 7.8" when the rating is above 0,
// then the year, joined with " · "; nothing with neither.
std::optional<QString> sousTitreDOeuvre(const OeuvreDePersonne &oeuvre, const QString &langue);

// The header's fact: the count and " titre(s)" / " title(s)".
QString texteDuCompteDeTitres(qint64 compte, const QString &langue);

// Where the empty page's search button goes: "/search?q=" and the name as a query component.
QString rechercheDeLaPersonne(const QString &nom);

struct DemandeCarriere {
    QString nom;
    std::optional<qint64> profileId;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("personne.carriere"); }
    Carriere executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
