#pragma once
// The works projection: one row per work (group key) for films in
// `oeuvres_vod` and for series in `oeuvres_series`, taken from the work's
// visible catalogue row with the latest `added_ts`. The browse grids page
// through these small indexed tables while the stored state ("oeuvres.etat")
// matches the catalogue, and group the catalogue themselves otherwise: a
// missing or stale projection costs speed, never correctness.
//
// Every function runs its statements directly on the connection it is given
// (never as deferred writes) and holds no lock of its own: rows and state change
// in one SQLite transaction, so another connection sees the old pair or the new.
//
// The SQL built here is pasted together only from the program's own constants:
// kinds are an enum mapped to fixed texts, aliases and table names are checked
// to be plain identifiers, key filters are fixed sub-queries of the callers.
// Every catalogue value (source id, category id) is bound as a parameter.
#include "core/erreur.h"
#include "core/projection_du_schema.h"
#include "core/sql.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace quelso {

// A derived table does not hold what the catalogue says it should (a rebuild
// or a repair checked its own work and found a difference).
class ProjectionIncomplete : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("ProjectionIncomplete"); }
};

// The works projection is off when a step needs it armed.
class ProjectionEteinte : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("ProjectionEteinte"); }
};

// The kind of a catalogue row, as stored in `hidden_categories.kind`.
enum class Genre { live, vod, series };
// "live", "vod" or "series".
QString texteDuGenre(Genre genre);
// The kind named by a stored text; absent for any other text.
std::optional<Genre> genreDepuisTexte(const QString &texte);

// The two projected kinds, in the order every loop over them follows.
inline constexpr std::array<Genre, 2> kGenresProjetes{Genre::vod, Genre::series};

// "oeuvres_vod" for films, "oeuvres_series" for any other kind.
QString tableProjection(Genre genre);
// The catalogue table of a projected kind: "vod" for films, else "series".
QString tableCatalogue(Genre genre);

// The SQL condition under which the catalogue row aliased `alias` is visible:
// a row without a category always is, any other unless its category is hidden.
// `jeunesse` is an extra condition built by the program ("1" means none).
QString visibiliteDeLigne(Genre genre, const QString &alias, const QString &jeunesse = QStringLiteral("1"));

// Builds the visibility condition of a kind on an alias.
using ConditionDeVisibilite = std::function<QString(Genre, const QString &alias)>;
// `visibiliteDeLigne` with its default: rows hidden only by hidden categories.
QString visibiliteParDefaut(Genre genre, const QString &alias);

// The statement that fills one kind: one row per visible work into `cible`
// (the kind's projection table when empty), optionally limited by a key filter
// (a fixed sub-query condition on alias "v", such as
// "v.group_key IN (SELECT group_key FROM temp.oe_touchees)").
QString sqlConstruction(Genre genre, const QString &visibilite, const QString &cible = {},
                        const QString &filtreCle = {});
// The statement that copies the TMDB rating and vote count of each work into
// `cible` (the kind's projection table when empty), optionally limited to the
// rows whose `group_key` passes `filtreCle` (a condition on alias "o").
QString sqlNotesTmdb(Genre genre, const QString &cible = {}, const QString &filtreCle = {});
// The TMDB notes into both projection tables.
void ecrireNotesTmdb(Connexion &connexion);

// Row count and highest id (0 when empty) of `vod` and `series`.
struct ComptesCatalogue {
    qint64 nVod = 0;
    qint64 maxVod = 0;
    qint64 nSeries = 0;
    qint64 maxSeries = 0;
    bool operator==(const ComptesCatalogue &) const = default;
};
ComptesCatalogue comptesCatalogue(Connexion &connexion);

// Works counts of the two projection tables.
struct ComptesOeuvres {
    qint64 vod = 0;
    qint64 series = 0;
    bool operator==(const ComptesOeuvres &) const = default;
};
// Row counts of `oeuvres_vod` and `oeuvres_series`.
ComptesOeuvres comptesProjetes(Connexion &connexion);

// The hidden film and series categories as "source:kind:category" joined by
// ",", ordered by source, kind and category; empty when none is hidden.
QString listeMasquees(Connexion &connexion);
// "catalogue.epoque", "0" when absent.
QString epoqueCourante(Connexion &connexion);
// SHA-1 (hex) of "masquees=<masquees>\njeunesse=<jeunesse>".
QString empreinteVisibilite(const QString &masquees, const QString &jeunesse);

// The stored state of the projection.
struct EtatProjection {
    QString empreinte;
    QString epoque;
    ComptesCatalogue catalogue;
    ComptesOeuvres oeuvres;

    // "1|empreinte|epoque|nVod|maxVod|nSeries|maxSeries|vod|series".
    QString encoder() const;
    // No state for an absent text, another field count, another format
    // version or a count that is not an integer. Never throws.
    static std::optional<EtatProjection> decoder(const std::optional<QString> &texte);
};

// The state a build finishing now would store: the current visibility
// fingerprint, epoch and catalogue counts, with the given works counts.
EtatProjection etatCourant(Connexion &connexion, const ComptesOeuvres &oeuvres);
// Stores `etatCourant` under "oeuvres.etat".
void ecrireEtat(Connexion &connexion, const ComptesOeuvres &oeuvres);

// Whether the stored state is readable, of the current epoch and of the
// current hidden categories. An error is logged and gives false.
bool projectionArmee(Connexion &connexion);
// The exact "oeuvres.etat" text while the projection is armed.
std::optional<QString> principalArme(Connexion &connexion);

// Turns the projection and the cross tables off. Never throws.
void desarmerProjection(Connexion &connexion, const QString &raison);
// Empties both projection tables, each on its own. Never throws.
void viderProjection(Connexion &connexion);

// The completeness check of a rebuild: each table must hold one row per
// visible group key under its condition. Returns the row counts.
ComptesOeuvres verifierComplete(Connexion &connexion, const QString &conditionVod,
                                const QString &conditionSeries);

// Rebuilds both tables and arms the projection, in one transaction: its own
// "BEGIN IMMEDIATE" in autocommit mode, otherwise the caller's (commit and
// rollback then stay the caller's). Answers the milliseconds taken; throws
// after rolling back what it opened.
qint64 rebatirProjection(Connexion &connexion, const ConditionDeVisibilite &condition = visibiliteParDefaut);
// Rebuilds and logs; on failure logs, disarms and empties. Never throws.
bool refaireProjection(Connexion &connexion, const QString &raison);

// The works projection as the schema ladder calls it.
class ProjectionDesOeuvres final : public ProjectionDuSchema {
public:
    qint64 rebatir(Connexion &connexion) const override;
};
// The one the program hands to the ladder (it holds nothing).
const ProjectionDesOeuvres &projectionDesOeuvres();

} // namespace quelso
