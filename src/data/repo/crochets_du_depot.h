#pragma once
// What the repository calls of modules that land on their own: the rebuild of
// the cross tables and the interface mirror. Their owners install the real
// functions once at start; the stand-ins keep the catalogue safe meanwhile.
#include <QString>

#include <functional>
#include <optional>

namespace quelso {

class Connexion;
class TorvDb;

struct CrochetsDuDepot {
    // Rebuilds the cross tables after the works projection was rebuilt; logs,
    // never throws.
    std::function<void(Connexion &, const QString &raison)> refaireCroisements;
    // Removes a deleted source from the interface mirror of the handle, when
    // it has one.
    std::function<void(TorvDb &, qint64 sourceId)> retirerSourceDuMiroir;
};

// Installs the hooks; an empty member keeps the current one.
void poserCrochetsDuDepot(const CrochetsDuDepot &crochets);
// Puts every stand-in back.
void retablirCrochetsDuDepot();
// The hooks in force (a copy, safe to call from any thread).
CrochetsDuDepot crochetsDuDepot();

} // namespace quelso
