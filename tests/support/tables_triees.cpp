/*
 * Turns each table of a database into sorted text lines, so that two runs can be compared as plain
 * maps. For each table it reads the column names, builds one SQL expression per column and joins
 * them with tabs into one text per row. Values that vary between runs are masked in two stages: in
 * SQL for dated columns and recent integers, then on the finished line for `kv`, where the key
 * decides.
 */
#include "support/tables_triees.h"

#include <QRegularExpression>

#include <algorithm>

namespace quelso::test {

namespace {

// Columns stamped with the time of the run, or holding the test's own
// addresses; only whether they are set counts.
const std::map<QString, QStringList> &colonnesDatees()
{
    static const std::map<QString, QStringList> c{
        {QStringLiteral("sources"),
         {QStringLiteral("server"), QStringLiteral("m3u_url"), QStringLiteral("created_at"),
          QStringLiteral("last_import_at")}},
        {QStringLiteral("profiles"), {QStringLiteral("created_at")}},
    };
    return c;
}

// Keys of `kv` whose value is a time of the run.
bool cleDatee(const QString &cle)
{
    return cle.startsWith(QStringLiteral("garde_effacement:")) || cle.contains(QStringLiteral("_ts"))
           || cle.contains(QStringLiteral("stamp"));
}

// The catalogue's change counter moves once per slice written, and slices
// are sized by time: where it is copied, it reads "<e>".
QString sansEpoque(QString ligne)
{
    // Works on the whole tab-joined line: 'catalogue.epoque', a tab and '17' become the same key
    // with '<e>'.
    static const QRegularExpression cle(QStringLiteral("^('catalogue\\.epoque'\t)'\\d+'$"));
    static const QRegularExpression memo(QStringLiteral("surplace:\\d+"));
    // Masks only the number after the 40 hex digits; the six numbers that follow, up to the
    // closing quote, are kept as group 2.
    static const QRegularExpression etat(QStringLiteral("([0-9a-f]{40}\\|)\\d+((\\|\\d+){6}'$)"));
    ligne.replace(cle, QStringLiteral("\\1'<e>'"));
    ligne.replace(memo, QStringLiteral("surplace:<e>"));
    ligne.replace(etat, QStringLiteral("\\1<e>\\2"));
    return ligne;
}

} // namespace

std::map<QString, QStringList> tablesTriees(Connexion &c, qint64 recentDe, qint64 recentA)
{
    std::map<QString, QStringList> out;
    // Leaves out SQLite's planner statistics, whose tables start with sqlite_stat.
    const auto tables = c.lire(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_stat%' ORDER BY name;"));
    for (const LigneSql &t : tables) {
        const QString table = t[0].texte();
        QStringList colonnes;
        for (const LigneSql &col : c.lire(QStringLiteral("SELECT name FROM pragma_table_info(?);"), {table}))
            colonnes << col[0].texte();
        const QStringList datees = colonnesDatees().count(table) ? colonnesDatees().at(table) : QStringList{};
        QStringList expressions;
        for (const QString &col : colonnes) {
            const QString nom = QLatin1Char('"') + col + QLatin1Char('"');
            // A dated column reads 1 or 0. With bounds 100 and 200, the integer 150 reads
            // <recent>, while 250 and the text '150' stay quoted values. quote() also turns NULL
            // into the word NULL; a bare NULL would make the whole `||` chain NULL.
            expressions << (datees.contains(col) ? QStringLiteral("(%1 IS NOT NULL)").arg(nom)
                                                 : QStringLiteral("(CASE WHEN typeof(%1) = 'integer' AND %1 "
                                                                  "BETWEEN %2 AND %3 THEN '<recent>' ELSE quote(%1) END)")
                                                       .arg(nom)
                                                       .arg(recentDe)
                                                       .arg(recentA));
        }
        QStringList lignes;
        for (const LigneSql &l : c.lire(QStringLiteral("SELECT ") + expressions.join(QStringLiteral(" || '\t' || "))
                                        + QStringLiteral(" FROM \"") + table + QStringLiteral("\";"))) {
            QString ligne = l[0].texte();
            if (table == u"kv") {
                // The key must be the table's first column. It arrives in SQL quotes, which mid()
                // strips before the test; for a dated key everything after it is replaced.
                const QString cle = ligne.section(QLatin1Char('\t'), 0, 0);
                if (cleDatee(cle.mid(1, cle.size() - 2)))
                    ligne = cle + QStringLiteral("\t<date>");
                ligne = sansEpoque(ligne);
            }
            lignes << ligne;
        }
        // The query sets no order, so sorting makes the result independent of how rows were
        // stored.
        std::sort(lignes.begin(), lignes.end());
        out[table] = lignes;
    }
    return out;
}

} // namespace quelso::test
