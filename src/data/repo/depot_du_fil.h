#pragma once
// The repository as screens and the shared container hold it. `Repo` is its
// only implementation; screens depend on this type so that they never reach
// the connection or the memos behind it.
#include "core/geste_differe.h"
#include "data/repo/empreinte_catalogue.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace quelso {

// Rows of one source per catalogue table.
struct ComptesDeSource {
    qint64 live = 0;
    qint64 series = 0;
    qint64 vod = 0;
    bool operator==(const ComptesDeSource &) const = default;
};

class DepotDuFil {
public:
    virtual ~DepotDuFil() = default;

    virtual bool kidsMode() const = 0;
    // A different value empties every catalogue memo.
    virtual void poserKidsMode(bool enfant) = 0;
    virtual bool frenchOnly() const = 0;
    virtual void poserFrenchOnly(bool seulementFrancais) = 0;

    // Rises whenever what this repository shows of the catalogue may have
    // changed; lists tagged with an older value are stale.
    virtual int generation() const = 0;
    // The handle's pending deferred writes, sent with every background request.
    virtual std::vector<GesteDiffere> carnetEnAttente() const = 0;
    // The handle's journal run id.
    virtual QString seanceDuCarnet() const = 0;

    // Installs a fingerprint read elsewhere; true when the catalogue rows moved.
    virtual bool poserEmpreinte(const EmpreinteCatalogue &empreinte) = 0;
    // Forgets everything derived from the catalogue.
    virtual void invalidateCatalog() = 0;

    virtual ComptesDeSource catalogCounts(qint64 sourceId) = 0;
    // Whether the browse pages may trust the works counts as they stand.
    virtual bool comptesFiables() = 0;
    // Deletes a source on a one-shot worker; the elapsed milliseconds.
    virtual QCoro::Task<qint64> deleteSourceAsync(qint64 id) = 0;
};

} // namespace quelso
