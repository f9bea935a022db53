#pragma once
// The works projection (one row per work in oeuvres_vod and oeuvres_series)
// is built by the data layer; the schema ladder only calls it at two steps.
// The ladder reaches it through this interface, which whoever opens the file
// hands over (the data layer's opener gives the works projection). Without
// one the ladder uses the stand-in.
#include <QString>
#include <initializer_list>

namespace quelso {

class Connexion;

class ProjectionDuSchema {
public:
    virtual ~ProjectionDuSchema() = default;

    // Creates the projection tables when missing and rebuilds them over the
    // rows that the default row visibility lets through; uses the caller's
    // transaction when one is open; answers the milliseconds taken; throws.
    virtual qint64 rebatir(Connexion &connexion) const = 0;
    // Rebuilds and logs the time; on failure logs, disarms and empties.
    // Never throws.
    virtual bool refaire(Connexion &connexion, const QString &raison) const;
    // Forgets the projection state so that nothing trusts it; never throws.
    virtual void desarmer(Connexion &connexion, const QString &raison) const;
    // Deletes every projection row; never throws.
    virtual void vider(Connexion &connexion) const;
};

// The stand-in: it keeps the file sound and complete. The tables exist,
// nothing is filled, and the projection state stays unset so that no reader
// takes the empty tables for a projection.
class ProjectionProvisoire : public ProjectionDuSchema {
public:
    qint64 rebatir(Connexion &connexion) const override;
};

// The stand-in, shared (it holds nothing).
const ProjectionDuSchema &projectionProvisoire();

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

} // namespace quelso
