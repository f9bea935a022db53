/*
 * Hashes the markers one field at a time, each result seeding the next, with -1.0 for an absent
 * intro or credits start.
 */
#include "features/player/reperes_barre.h"

#include <QHashFunctions>

namespace quelso {

size_t qHash(const ReperesBarre &r, size_t graine)
{
    QtPrivate::QHashCombine combine;
    graine = combine(graine, r.duree);
    graine = combine(graine, r.intro ? r.intro->first : -1.0);
    graine = combine(graine, r.intro ? r.intro->second : -1.0);
    graine = combine(graine, r.generique ? *r.generique : -1.0);
    return graine;
}

} // namespace quelso
