#pragma once
// The interface mirror as the background executors and the repository feed
// it. A worker connection counts its changes to the mirrored tables and sends
// them back as a snapshot with its answer; the snapshot reaches the interface
// handle's mirror, when it has one. Requests read over the pending viewing
// writes through `lireSousLeCarnet` (core/ombre_du_carnet.h).
#include <QtGlobal>

namespace quelso {

class TorvDb;
struct InstantaneDuMiroir;

// The mirror's change clock of the interface handle `db`, 0 without a mirror.
qint64 horlogeDuMiroir(const TorvDb &db);
// Applies the snapshot of a request sent when the clock read
// `horlogeAuDepart`; nothing when `db` has no mirror.
void appliquerAuMiroir(TorvDb &db, const InstantaneDuMiroir &instantane, qint64 horlogeAuDepart);
// Removes a deleted source from the mirror of `db`, when it has one: it
// leaves what the interface reads at once, not at the next snapshot a few
// seconds later.
void retirerSourceDuMiroir(TorvDb &db, qint64 sourceId);

} // namespace quelso
