#pragma once
// The rebuild of the works projection at the end of an import, while screens
// keep reading through other connections and the deferred-write pump and the
// metadata writers still need the write lock. The costly grouping of the whole
// catalogue goes into work tables of the connection's temporary schema under a
// read transaction only; the result is then copied into the projection tables
// in write transactions of at most 2000 rows, with the breather's pauses in
// between.
//
// A token under "oeuvres.chantier" marks the build that owns the tables; every
// slice checks it inside its own transaction. A newer sliced build that takes
// the token, or a one-go rebuild that arms the projection meanwhile, wins: the
// overtaken build stops with `ConstructionProjectionSupplantee`, which its
// caller logs as an abandonment, not as a failure.
#include "core/erreur.h"
#include "core/sql.h"
#include "core/trous_du_verrou.h"

#include <QString>

namespace quelso {

// A rebuild of a derived table stopped because another one took over; not a
// failure. `raison` says what overtook it.
class ConstructionSupplantee : public Erreur {
public:
    ConstructionSupplantee(const QString &prefixe, QString raison) : Erreur(prefixe + raison), raison_(std::move(raison))
    {
    }
    const QString &raison() const { return raison_; }

private:
    QString raison_;
};

// "construction de la projection supplantee : <raison>".
class ConstructionProjectionSupplantee : public ConstructionSupplantee {
public:
    explicit ConstructionProjectionSupplantee(QString raison)
        : ConstructionSupplantee(QStringLiteral("construction de la projection supplantee : "), std::move(raison))
    {
    }
    QString type() const override { return QStringLiteral("ConstructionProjectionSupplantee"); }
};

// What a sliced build did.
struct ResultatProjectionParTranches {
    qint64 dureeMs = 0;    // the whole build
    qint64 lectureMs = 0;  // every reading phase, outside the write lock
    qint64 series = 0;     // works stored
    qint64 vod = 0;
    qint64 tenueMaxMs = 0; // the longest write transaction
    int transactions = 0;  // write transactions committed
    int trous = 0;         // pauses the breather made during this build
};

// Rebuilds the projection in slices on `connexion`, which must be in
// autocommit mode (the build opens its own transactions; otherwise it fails
// before writing anything). Each committed slice is followed by the
// breather's `apresCommit`. Throws `ConstructionProjectionSupplantee` when
// overtaken, `ProjectionIncomplete` when a count differs, or a database error;
// in every case the open transaction is rolled back and the work tables
// dropped first.
ResultatProjectionParTranches rebatirProjectionParTranches(Connexion &connexion, TrousDuVerrou &verrou);

// "verrou tenu au plus <tenueMaxMs> ms en <transactions> transactions, <trous>
// vrai(s) trou(s) (construction <lectureMs> ms sans verrou ; <vod> films,
// <series> series)".
QString direTenueProjection(const ResultatProjectionParTranches &resultat);

} // namespace quelso
