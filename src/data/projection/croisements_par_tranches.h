#pragma once
// The rebuild of the cross tables, always whole (both kinds, all eight
// classes) and always against the works projection armed when it starts.
// Under a read transaction only, the classes are computed in memory and
// compared with the live tables; what differs goes into work tables, then is
// copied in write transactions sized by time: 2000 rows first, then as many
// as the last slice's pace puts in about 50 ms of lock. This rebuild runs on
// its caller's thread and blocks it: its pauses are sleeps.
//
// From its first write to its last, its token stands under both
// "oeuvres.classes" and "oeuvres.classes.chantier": nothing serves from the
// cross tables meanwhile, and the one-category repairs refuse to touch
// tables that may be half copied.
#include "core/sql.h"
#include "core/trous_du_verrou.h"
#include "data/projection/projection_par_tranches.h"

#include <QString>

namespace quelso {

// "construction des croisements supplantee : <raison>".
class ConstructionCroisementsSupplantee : public ConstructionSupplantee {
public:
    explicit ConstructionCroisementsSupplantee(QString raison)
        : ConstructionSupplantee(QStringLiteral("construction des croisements supplantee : "), std::move(raison))
    {
    }
    QString type() const override { return QStringLiteral("ConstructionCroisementsSupplantee"); }
};

// What one rebuild did.
struct MesureCroisements {
    qint64 dureeMs = 0;    // the whole rebuild
    qint64 lectureMs = 0;  // the reading phase, outside the write lock
    qint64 tenueMaxMs = 0; // the longest write transaction
    int transactions = 0;  // write transactions committed
};

// Rebuilds the cross tables on `connexion`, which must be in autocommit mode.
// After every slice but the last the thread yields and, with a breather that
// owes a pause, sleeps through it. Throws `ConstructionCroisementsSupplantee`
// when overtaken, `ProjectionEteinte` when the projection is off at reading,
// `ProjectionIncomplete` when a class differs, or a database error; the open
// transaction is rolled back and the work tables dropped first.
MesureCroisements rebatirCroisements(Connexion &connexion, TrousDuVerrou *trous = nullptr);

// Rebuilds without a breather and logs the outcome: "non batis" while the
// projection is off, an abandonment when overtaken; on failure the cross
// tables are turned off and emptied. True when rebuilt. Never throws.
bool refaireCroisements(Connexion &connexion, const QString &raison);

// "verrou tenu au plus <tenueMaxMs> ms en <transactions> transactions
// (construction <lectureMs> ms sans verrou)".
QString direTenueCroisements(const MesureCroisements &mesure);

} // namespace quelso
