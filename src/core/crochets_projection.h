#pragma once
// The works projection (one row per work in oeuvres_vod and oeuvres_series)
// is built by the data layer; the schema ladder only calls it at two steps.
// These hooks are how core reaches it without depending on the data layer:
// the data layer installs its functions once at start.
#include <QString>
#include <functional>
#include <initializer_list>

namespace quelso {

class Connexion;

struct CrochetsDeProjection {
    // Creates the projection tables when missing and rebuilds them over the
    // rows that the default row visibility lets through; uses the caller's
    // transaction when one is open; answers the milliseconds taken; throws.
    std::function<qint64(Connexion &)> rebatirProjection;
    // Rebuilds and logs; on failure logs, disarms and empties; never throws.
    std::function<bool(Connexion &, const QString &raison)> refaireProjection;
    // Forgets the projection state so that nothing trusts it; never throws.
    std::function<void(Connexion &, const QString &raison)> desarmerProjection;
    // Deletes every projection row; never throws.
    std::function<void(Connexion &)> viderProjection;
};

// Installs the hooks; an empty member keeps the current one.
void poserCrochetsDeProjection(const CrochetsDeProjection &crochets);
// Puts every stand-in back.
void retablirCrochetsDeProjection();
// The hooks in force (a copy, safe to call from any thread).
CrochetsDeProjection crochetsDeProjection();

// The projection tables with their indexes, created when missing.
void creerTablesProjection(Connexion &connexion);

// One index of a derived table: the suffix added to its name prefix, and its columns.
struct IndexDerive {
    const char *suffixe;
    const char *colonnes;
};
// Creates, when missing, a WITHOUT ROWID table `table` with the column list
// `colonnes` and its indexes named `prefixe` + suffix. Every name is the
// program's own constant.
void creerTableDerivee(Connexion &connexion, const QString &table, const QString &colonnes, const QString &prefixe,
                       std::initializer_list<IndexDerive> index);

// Stand-ins until the data layer installs the projection. They keep the file
// sound and complete: the tables exist, nothing is filled, and the projection
// state stays unset so that no reader takes the empty tables for a projection.
qint64 rebatirProjectionProvisoire(Connexion &connexion);
bool refaireProjectionSelonLesCrochets(Connexion &connexion, const QString &raison);
// The logged rebuild over a given set of hooks: rebuilds, logs the time; on
// failure logs, disarms and empties through the same set. Never throws.
bool refaireProjectionAvec(Connexion &connexion, const QString &raison, const CrochetsDeProjection &crochets);
void desarmerProjectionParDefaut(Connexion &connexion, const QString &raison);
void viderProjectionParDefaut(Connexion &connexion);

} // namespace quelso
