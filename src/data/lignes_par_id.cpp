/*
 * Reads chosen rows of a table by one of two plans and hands each to a callback: a keyed fetch per
 * id, or one pass over the table in id order, merged with the list.
 */
#include "data/lignes_par_id.h"

#include "core/sql.h"

#include <sqlite3.h>

namespace quelso {

void lireLesLignesParId(Connexion &c, const QString &table, const QString &colonnes, const std::vector<qint64> &ids,
                        const std::function<void(const Instruction &)> &lue)
{
    if (ids.empty())
        return;
    // Fetched one by one up to a quarter of the table's span of ids.
    constexpr qint64 kPartDeLaTable = 4;
    const qint64 etendue =
        c.valeur(QStringLiteral("SELECT COALESCE(MAX(id) - MIN(id) + 1, 0) FROM ") + table + u';')->entier();
    const QString selection = QStringLiteral("SELECT id, ") + colonnes + QStringLiteral(" FROM ") + table;
    // With ids spanning 1000, 100 wanted ids weigh 400 and are fetched singly; 300 weigh 1200 and
    // the table is read through.
    if (qint64(ids.size()) * kPartDeLaTable < etendue) {
        Instruction ligne = c.preparer(selection + QStringLiteral(" WHERE id = ?;"));
        for (const qint64 id : ids) {
            ligne.reinitialiser();
            sqlite3_bind_int64(ligne.brut(), 1, id);
            if (ligne.pas())
                lue(ligne);
        }
        return;
    }
    Instruction toutes = c.preparer(selection + QStringLiteral(" NOT INDEXED ORDER BY id;"));
    auto suivante = ids.begin();
    while (suivante != ids.end() && toutes.pas()) {
        const qint64 id = sqlite3_column_int64(toutes.brut(), 0);
        // Both sides ascend, so wanted ids below the current row have no row and are dropped for
        // good.
        while (suivante != ids.end() && *suivante < id)
            ++suivante;
        if (suivante != ids.end() && *suivante == id)
            lue(toutes);
    }
}

} // namespace quelso
