#pragma once
// The guard every writer asks before it deletes catalogue rows that a fresh
// provider answer no longer lists. Provider answers are sometimes truncated or
// misunderstood: an answer with fewer than half the rows held is refused once
// and its size remembered in the key-value table (so across runs); a second
// short answer of about the same size confirms it and lets the deletion go.
#include <QString>
#include <QtGlobal>

namespace quelso {

class Connexion;

// Whether a writer may delete rows. `enBase`: rows held now; `libelle`: what
// is guarded, in the caller's words; `recues`: rows in the answer; `comprise`:
// false when the caller did not recognise the answer's shape. Reads and writes
// the memory "garde_effacement:<libelle>" directly on `connexion` (a worker's
// own, inside its transaction when one is open). Never throws: a memory that
// cannot be read counts as none, one that cannot be written is only logged.
bool effacementPlausible(Connexion &connexion, qint64 enBase, const QString &libelle, qint64 recues,
                         bool comprise = true);

// The key of the remembered count for `libelle`.
QString cleGardeEffacement(const QString &libelle);

} // namespace quelso
