#pragma once
// One deferred write of the interface thread: a keyed group of statements with
// their parameters, plus what the interface needs to show its effect before it
// reaches the file. Plain data: copies travel into workers with each request.
#include "core/sql.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quelso {

// One statement of a write and its positional parameters.
struct EcritureSql {
    QString sql;
    Parametres parametres;
};

// A check run just before a write is applied: when `sql` returns a row, `texte`
// is logged once per write key with "{valeur}" replaced by its first column.
struct ConstatDeGeste {
    QString sql;
    Parametres parametres;
    QString texte;
};

// Which pending writes a new one removes when it is queued.
enum class Remplacement {
    parCle,      // every pending write of the same key
    progression, // the newest pending viewing write, only when it has the same key
    jamais,      // none
};

// The optimistic state that interface reads fold in while a write is pending
// (the repository's effect records derive from it). Shared and never changed
// once made, so that copies of the journal cost nothing and cross threads.
class EtatDeGeste {
public:
    virtual ~EtatDeGeste() = default;
};

struct GesteDiffere {
    QString cle;
    qint64 numero = 0;
    std::vector<EcritureSql> ecritures;
    // The key-value key this write changes; with `valeurKv` absent and no
    // `retireLigneKv`, the key is deleted.
    std::optional<QString> kv;
    std::optional<QString> valeurKv;
    // Instead of a full value: the line removed from the multi-line value of `kv`.
    std::optional<QString> retireLigneKv;
    std::shared_ptr<const EtatDeGeste> etat;
    // The writer says that the write changes viewing data.
    bool visionnage = false;
    // Logged when the write, once applied, changed no row.
    std::optional<QString> siSansEffet;
    std::optional<ConstatDeGeste> constat;

    // True when the writer said so, or when a statement writes profiles, watch,
    // favorites or sync_tombes, or writes a table that cannot be made out.
    bool toucheLeVisionnage() const;
};

// The table a statement writes, lower-cased; absent when the statement is not
// a plain INSERT, REPLACE, UPDATE or DELETE (a schema-qualified "main.kv" gives
// "main").
std::optional<QString> tableEcrite(const QString &sql);

// Runs a write's check on `connexion`: logs its line the first time a key's
// check finds a row; a "watch|" write without a check forgets its key, so the
// next suspicious write of it is told again. The check never stops the write;
// a failing query passes its failure on.
void constaterLeGeste(Connexion &connexion, const QString &cle, const std::optional<ConstatDeGeste> &constat);

} // namespace quelso
