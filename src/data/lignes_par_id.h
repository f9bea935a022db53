#pragma once
// Reading the rows of a table that a caller knows by their ids.
#include <QString>

#include <functional>
#include <vector>

namespace quelso {

class Connexion;
class Instruction;

// Hands `lue` the rows of `table` among `ids` (ascending, each once), in id
// order, as "SELECT id, <colonnes>" reads them: the id in column 0, the
// columns asked from 1 on. Ids without a row are passed over. A few rows are
// fetched one by one; once they make a good part of the table, the table is
// read through in its own order instead, which costs less than as many
// fetches at scattered places.
void lireLesLignesParId(Connexion &connexion, const QString &table, const QString &colonnes,
                        const std::vector<qint64> &ids, const std::function<void(const Instruction &)> &lue);

} // namespace quelso
