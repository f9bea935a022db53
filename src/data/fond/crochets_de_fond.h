#pragma once
// What the background executors call of the deferred-write reads and of the
// interface mirror, modules that land on their own. Their owner installs the
// real functions once at start; until then requests read the file as it is
// and no snapshot travels.
#include "core/geste_differe.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quelso {

class Connexion;
class TorvDb;
// The mirrored tables (key-value entries, profiles, sources, downloads) that
// changed on a worker connection, as one immutable value.
struct InstantaneDuMiroir;

struct CrochetsDeFond {
    // Runs `lecture` on `connexion` over copies of the viewing tables with the
    // pending writes `gestes` of run `seance` replayed; `libelle` names the
    // request in its log lines.
    std::function<void(Connexion &, const std::vector<GesteDiffere> &gestes, const QString &seance,
                       const std::function<void()> &lecture, const QString &libelle)>
        lireSousLeCarnet;
    // On a worker handle, when it opens: starts counting changes to the
    // mirrored tables.
    std::function<void(TorvDb &)> armerLeCompteDuMiroir;
    // On a worker handle, after each request: what changed since the last
    // push, null when nothing did.
    std::function<std::shared_ptr<const InstantaneDuMiroir>(TorvDb &)> pousseeDuMiroir;
    // On the interface handle: whether it carries a mirror.
    std::function<bool(TorvDb &)> aUnMiroir;
    // On the interface handle: the mirror's change clock, 0 without a mirror.
    std::function<qint64(TorvDb &)> horlogeDuMiroir;
    // On the interface handle: applies the snapshot of a request sent when the
    // clock read `horlogeAuDepart`.
    std::function<void(TorvDb &, const InstantaneDuMiroir &, qint64 horlogeAuDepart)> appliquerAuMiroir;
};

// Installs the hooks; an empty member keeps the current one.
void poserCrochetsDeFond(const CrochetsDeFond &crochets);
// Puts every stand-in back.
void retablirCrochetsDeFond();
// The hooks in force (a copy, safe to call from any thread).
CrochetsDeFond crochetsDeFond();

} // namespace quelso
