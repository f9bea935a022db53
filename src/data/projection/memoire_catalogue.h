#pragma once
// The durable memo of values the repository computes from the catalogue and
// would rather not compute again after a restart (home-rail ids, genre counts,
// the median vote count...). Each value lives in `kv` under "memo.catalogue."
// and its key, as the JSON object {"e": fingerprint, "q": signature, "v": value},
// tied to the catalogue fingerprint it was computed under: once the catalogue
// changes, reads miss and the next write drops every older entry.
//
// Also the catalogue epoch ("catalogue.epoque"), which every writer of
// catalogue rows in place raises so that memos and projections built before the
// write go stale even when the table counts come out the same.
//
// One per repository, on the repository's own connection; it keeps nothing in
// memory. Every failure is logged and swallowed: the repository then computes
// the value again.
#include "core/sql.h"

#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace quelso {

class MemoireCatalogue {
public:
    // One value to store: the signature of the query that produced it and the value.
    struct Entree {
        QString signature;
        QJsonValue valeur;
    };

    explicit MemoireCatalogue(Connexion &connexion) : connexion_(connexion) {}

    // The stored value of `cle` when it was computed under `empreinte` by the
    // query `signature` (it may be JSON null); absent otherwise.
    std::optional<QJsonValue> lire(const QString &cle, const QString &empreinte, const QString &signature);

    // Stores every entry under `empreinte` in one short transaction that waits
    // at most 250 ms for the write lock, and drops every memo of another
    // fingerprint or that is not JSON. Nothing at all for an empty map.
    void ecrireEnLot(const QString &empreinte, const QMap<QString, Entree> &entrees);

    // Raises the catalogue epoch by one on `connexion` (absent counts as 0).
    // Called after a write of catalogue rows in place; a failure is logged only.
    static void marquerEcritureEnPlace(Connexion &connexion);

private:
    void annuler();

    Connexion &connexion_;
};

} // namespace quelso
