#pragma once
// The cross tables of the works projection: for each of the eight quality and
// version filters other than "all and all", one row per work that has a
// visible catalogue row matching the filter, shown through the latest such row
// (`oeuvres_vod_classe`, `oeuvres_series_classe`). Also the SQL conditions on
// version labels that define the filters, which the repository uses on its own
// catalogue queries too.
//
// Like the projection, nothing here holds a lock: rows and state change inside
// one transaction of the caller. The rebuild itself (sliced, with its tokens)
// and the one-category repair build on the pieces below.
#include "core/sql.h"
#include "data/models.h"
#include "data/projection/projection_oeuvres.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <optional>

namespace quelso {

// One class of the cross tables.
struct Croisement {
    TorvQualite qualite = TorvQualite::toutes;
    TorvVersion version = TorvVersion::toutes;

    // Quality index times 3 plus version index (1 to 8).
    int numero() const;
    // `filtreDeCroisement` of the pair, on alias "v".
    QString filtre() const;
    // The same condition read from torv_classes (one call per row instead of
    // the LIKE/GLOB terms); what the rebuilds run.
    QString filtreParClasses() const;
    int bits() const;
};

inline constexpr int kNombreDeClasses = 8;

// The eight classes in number order: qualities in index order and, inside,
// versions in index order, without (toutes, toutes).
const std::array<Croisement, kNombreDeClasses> &croisements();

// `conditionQualite` then `conditionVersion`, both on alias "v".
QString filtreDeCroisement(TorvQualite qualite, TorvVersion version);
// Empty for `toutes`; otherwise " AND (" a condition that the label holds one
// of the quality's marks (plain substrings).
QString conditionQualite(const QString &alias, TorvQualite qualite);
// Empty for `toutes`; " AND (" a condition for dubbed (a row without label, or
// no subtitle mark and either no native-version mark or a dubbed mark) or for
// subtitled (a label with a subtitle mark).
QString conditionVersion(const QString &alias, TorvVersion version);
// Whether the alias's `version_label` holds one of the marks: a substring mark
// anywhere in any case, or a word mark as a whole word once upper-cased.
QString marquesDeVersion(const QString &alias, const QStringList &sousChaines, const QStringList &mots);

// "oeuvres_vod_classe" for films, "oeuvres_series_classe" for any other kind.
QString tableCroisements(Genre genre);
// The catalogue table ("vod", "series") and media identifier column
// ("stream_id", "series_id") of a kind.
QString sourceDe(Genre genre);
QString fluxDe(Genre genre);

// Both cross tables with their three indexes each, when missing.
void creerTablesCroisements(Connexion &connexion);

// Class number to row count.
using ComptesParClasse = std::map<int, qint64>;

// The eight classes of a kind computed in one reading of the catalogue
// (optionally limited by a key filter on alias "v") and held in memory until
// written: for each work and class, the work's latest row matching the class,
// as "SELECT ..., MAX(added_ts) ... GROUP BY group_key" keeps it over the
// rows in id order.
class ClassesCalculees {
public:
    ClassesCalculees(Connexion &connexion, Genre genre, const QString &visibilite, const QString &filtreCle = {});
    ~ClassesCalculees();
    ClassesCalculees(const ClassesCalculees &) = delete;
    ClassesCalculees &operator=(const ClassesCalculees &) = delete;

    // Rows per class; a class without rows is absent.
    ComptesParClasse comptes() const;

    // Inserts every row into `table`, class by class in key order. An empty
    // table, inside the caller's transaction, gets its indexes built after
    // the rows (same statements, same schema).
    void ecrire(Connexion &connexion, const QString &table) const;

    struct Difference {
        qint64 retraits = 0;
        qint64 ecritures = 0;
    };
    // Compares with the cross table `table` in one ordered pass: the keys it
    // holds that the classes no longer do go into `retraits` (classe,
    // group_key), the rows it lacks or holds with other values into
    // `ecritures` (the cross-table columns), both in key order.
    Difference ecrireDifference(Connexion &connexion, const QString &table, const QString &retraits,
                                const QString &ecritures) const;

private:
    struct Donnees;
    std::unique_ptr<Donnees> d_;
};

// The eight classes of a kind written into `cible` (the kind's cross table
// when empty): `ClassesCalculees` then `ecrire`.
void remplirCroisements(Connexion &connexion, Genre genre, const QString &visibilite, const QString &cible = {},
                        const QString &filtreCle = {});

// The condition that picks the rows of the group keys `cles` (a
// parenthesised sub-query) in a cross table. The classes are named: the
// table's key starts with the class, and without them the lookup would read
// the whole table.
QString rangeesDesCles(const QString &cles);

// Row count per class of `table`; `cles` (a parenthesised sub-query) limits it
// to a subset of group keys.
ComptesParClasse comptesParClasse(Connexion &connexion, const QString &table, const QString &cles = {});
// Checks that `table` (the kind's cross table when empty) holds, for every
// class, one row per visible work matching it; throws ProjectionIncomplete
// naming the first class that differs. Returns the per-class row counts.
ComptesParClasse verifierCroisements(Connexion &connexion, Genre genre, const QString &visibilite,
                                     const QString &cles = {}, const QString &table = {});

// Counts of films and of series per class.
using ComptesDesCroisements = std::map<Genre, ComptesParClasse>;
// Stores the state built against `principal` under "oeuvres.classes"; counts
// of a kind missing from `portes` are taken from its cross table.
void ecrireEtatCroisements(Connexion &connexion, const QString &principal, const ComptesDesCroisements &portes = {});

// SHA-1 (hex) of the class conditions, one "numero=filtre" line per class;
// computed once.
const QString &empreinteCroisements();

// The stored state of the cross tables.
struct EtatCroisements {
    QString empreinte;
    // Classes 1 to 8 of films, then of series.
    std::array<qint64, 2 * kNombreDeClasses> comptes{};
    // The "oeuvres.etat" text it was built against.
    QString principal;

    // "1|empreinte|c1,...,c16|principal".
    QString encoder() const;
    // No state unless the text has that form with sixteen integer counts.
    static std::optional<EtatCroisements> decoder(const std::optional<QString> &texte);

    // The stored count of a class of a kind; 0 for a number outside 1 to 8.
    qint64 compteDe(Genre genre, int numero) const;
    // Built under the current conditions and against `principal`.
    bool servable(const QString &principal) const;
};

// Whether the cross tables can serve now: an armed projection whose exact
// state they were built against. An error is logged and gives false.
bool croisementsServables(Connexion &connexion);
// Turns the cross tables off. Never throws.
void desarmerCroisements(Connexion &connexion, const QString &raison);
// Marks them incomplete ("tables videes") and empties them. Never throws.
void viderCroisements(Connexion &connexion);

} // namespace quelso
