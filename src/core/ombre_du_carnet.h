#pragma once
// Reads under the deferred-write journal. A worker request must see the
// user's latest viewing gestures before the journal writer has applied them:
// the read runs over temporary copies of the viewing tables (profiles, watch,
// favorites, sync_tombes) on the worker's own connection, with the pending
// writes that the file does not hold yet replayed into them. Unqualified
// table names find the temporary copies first. Whatever the read writes to
// them is counted, reported and dropped.
//
// The copies live as long as the connection, under names of their own between
// reads (so that nothing else on the connection sees them). Before each read
// they are brought in line with the file by blocks of rowids: a block whose
// rows hash differently, or that the last replay or read wrote to, is copied
// again; when no other connection has committed and this one wrote nothing
// since, only the blocks written to are.
#include "core/geste_differe.h"
#include "core/sql.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quelso {

// Runs `lire` on `connexion` with the pending writes `enAttente` (queue order)
// of run `seance` visible; `libelle` (the request's queue key) names it in the
// line logged when the read wrote to the copies. Without a pending write that
// touches only viewing tables, `lire` runs directly. Failures of the set-up or
// of the read pass on, the copies dropped.
void lireSousLeCarnet(Connexion &connexion, const std::vector<GesteDiffere> &enAttente, const QString &seance,
                      const std::function<void()> &lire, const QString &libelle);

template <class F>
auto lireSousLeCarnetAvec(Connexion &connexion, const std::vector<GesteDiffere> &enAttente, const QString &seance,
                          F &&lire, const QString &libelle)
{
    std::optional<std::invoke_result_t<F>> resultat;
    lireSousLeCarnet(connexion, enAttente, seance, [&] { resultat.emplace(std::forward<F>(lire)()); }, libelle);
    return std::move(*resultat);
}

// The statements that create the copies (tables, then their indexes) on this
// connection; read from the schema once per connection.
const QStringList &ddlOmbre(Connexion &connexion);

// Drops the copies and their bookkeeping (their triggers and indexes go with
// them); the next read makes them again.
void jeterLOmbre(Connexion &connexion);

} // namespace quelso
