/*
 * Notes which catalogue rows an import writes, using temporary SQLite triggers that copy the
 * identifiers of each touched row into a temporary table. noterLesTouches sets both up,
 * lireLesTouches groups the notes by kind, and oublierLesTouches takes everything down. The notes
 * live in the connection's temp schema, so all calls must be given the same connection, and
 * reading needs the table that noterLesTouches creates.
 */
#include "data/import/touches_du_catalogue.h"

#include "core/journal.h"
#include "core/sql.h"

#include <QStringList>

namespace quelso {

namespace {

struct TableTouchee {
    const char16_t *table;
    const char16_t *flux;
};
constexpr TableTouchee kTablesTouchees[] = {{u"vod", u"stream_id"}, {u"series", u"series_id"}};

// The columns the derived data read of a row: a write setting none of them
// leaves the works as they were (a cover, a synopsis, a search column).
const QString kColonnesLues =
    QStringLiteral("source_id, name, clean_name, group_key, version_label, year, cat_id, rating, added_ts");

} // namespace

void noterLesTouches(Connexion &c)
{
    c.executer(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS touches_du_catalogue(genre TEXT NOT NULL, "
                              "source_id INTEGER, group_key TEXT, flux TEXT);"
                              "DELETE FROM temp.touches_du_catalogue;"));
    for (const TableTouchee &t : kTablesTouchees) {
        const QString table = QString::fromUtf16(t.table);
        const QString flux = QString::fromUtf16(t.flux);
        // One row of VALUES for a trigger, de being NEW or OLD: for series and OLD it gives
        // ('series', OLD.source_id, OLD.group_key, OLD.series_id).
        const auto ligne = [&](const QString &de) -> QString {
            return QStringLiteral("('") + table + QStringLiteral("', ") + de + QStringLiteral(".source_id, ") + de
                   + QStringLiteral(".group_key, ") + de + u'.' + flux + u')';
        };
        // The target carries no schema name because SQLite refuses a qualified one in a write
        // inside a trigger; the temp schema is searched first, so the name finds the temporary
        // table.
        const QString dans = QStringLiteral(" BEGIN INSERT INTO touches_du_catalogue(genre, source_id, group_key, "
                                            "flux) VALUES ");
        c.executer(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS touche_") + table
                   + QStringLiteral("_ajout AFTER INSERT ON main.") + table + dans + ligne(QStringLiteral("NEW"))
                   + QStringLiteral("; END;"));
        c.executer(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS touche_") + table
                   + QStringLiteral("_retrait AFTER DELETE ON main.") + table + dans + ligne(QStringLiteral("OLD"))
                   + QStringLiteral("; END;"));
        // UPDATE OF looks at the columns the statement sets, not at whether their values differ.
        // OLD and NEW are both noted so that a row moved from one group_key to another marks the
        // two works.
        c.executer(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS touche_") + table
                   + QStringLiteral("_change AFTER UPDATE OF ") + flux + QStringLiteral(", ") + kColonnesLues
                   + QStringLiteral(" ON main.") + table + dans + ligne(QStringLiteral("OLD")) + QStringLiteral(", ")
                   + ligne(QStringLiteral("NEW")) + QStringLiteral("; END;"));
    }
}

bool touchesNotees(Connexion &c)
{
    return c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_temp_master WHERE type = 'trigger' "
                                   "AND name = 'touche_vod_ajout');"))
               ->entier()
           != 0;
}

std::map<QString, Touchees> lireLesTouches(Connexion &c)
{
    std::map<QString, Touchees> touches;
    Instruction lecture = c.preparer(
        QStringLiteral("SELECT genre, source_id, group_key, flux FROM temp.touches_du_catalogue;"));
    while (lecture.pas()) {
        // The entry appears with its first row, so a kind without notes is missing from the map.
        Touchees &t = touches[lecture.colonne(0).texte()];
        ++t.lignes;
        if (const std::optional<QString> cle = lecture.colonne(2).texteOuRien())
            t.cles.insert(*cle);
        // A null source is filed under 0.
        if (const std::optional<QString> flux = lecture.colonne(3).texteOuRien())
            t.flux[lecture.colonne(1).entierOuRien().value_or(0)].insert(*flux);
    }
    return touches;
}

void oublierLesTouches(Connexion &c) noexcept
{
    try {
        // Triggers go before the table: a write while they still stood without it would fail.
        for (const TableTouchee &t : kTablesTouchees) {
            const QString table = QString::fromUtf16(t.table);
            for (const char *quand : {"_ajout", "_retrait", "_change"})
                c.executer(QStringLiteral("DROP TRIGGER IF EXISTS temp.touche_") + table + QString::fromLatin1(quand)
                           + u';');
        }
        c.executer(QStringLiteral("DROP TABLE IF EXISTS temp.touches_du_catalogue;"));
    } catch (const std::exception &e) {
        // They go with the connection anyway.
        torvJournal(QStringLiteral("import: releve des touches non retire (") + texteDeLErreur(e) + u')');
    }
}

} // namespace quelso
