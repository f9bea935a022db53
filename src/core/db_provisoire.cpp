// Stand-in for the handle's destructor until the interface mirror and the
// journal applier define it. Weak, so that their definition wins at link time
// and this file can simply be deleted once they are in.
#include "core/db.h"

#include <QObject>

namespace quelso {

__attribute__((weak)) TorvDb::~TorvDb() = default;

} // namespace quelso
