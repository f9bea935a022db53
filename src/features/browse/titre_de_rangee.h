#pragma once
// The heading of an editorial rail of the films and series pages, in the
// viewer's language: chosen from the message tables by the rail's key, with
// the rail's parameter (genre, actor, director or anchor work) set inside.
#include <QString>

namespace quelso {

// A key the tables do not know keeps `titreDuPlan`, the plan's own label.
QString titreDeRangee(const QString &cle, const QString &parametre, bool films, bool francais,
                      const QString &titreDuPlan);

} // namespace quelso
