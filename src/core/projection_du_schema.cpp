#include "core/projection_du_schema.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "core/sql.h"

namespace quelso {

const ProjectionDuSchema &projectionProvisoire()
{
    static const ProjectionProvisoire provisoire;
    return provisoire;
}

// Table and indexes go to the connection as one text of several statements. With the prefix
// "idx_oe_vod" and the suffix "_top" the index is named idx_oe_vod_top. IF NOT EXISTS leaves an
// existing table as it is, so a changed column list does not reach a file that already has the
// table.
void creerTableDerivee(Connexion &connexion, const QString &table, const QString &colonnes, const QString &prefixe,
                       std::initializer_list<IndexDerive> index)
{
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QLatin1Char('(') + colonnes
                  + QStringLiteral(") WITHOUT ROWID;");
    for (const IndexDerive &ix : index)
        sql += QStringLiteral("CREATE INDEX IF NOT EXISTS ") + prefixe + QLatin1String(ix.suffixe)
               + QStringLiteral(" ON ") + table + QLatin1Char('(') + QLatin1String(ix.colonnes) + QStringLiteral(");");
    connexion.executer(sql);
}

void creerTablesProjection(Connexion &connexion)
{
    for (const QString &genre : {QStringLiteral("vod"), QStringLiteral("series")}) {
        // The indexes end in group_key and rep so that an ordered listing can take both from the
        // index without reading the table row.
        creerTableDerivee(connexion, QStringLiteral("oeuvres_") + genre,
                          QStringLiteral("group_key TEXT PRIMARY KEY, rep INTEGER NOT NULL, rating REAL, "
                                         "added_ts INTEGER, clean_name TEXT, cat_id TEXT, source_id INTEGER, "
                                         "note_tmdb REAL, votes_tmdb INTEGER"),
                          QStringLiteral("idx_oe_") + genre,
                          {{"_top", "rating DESC, added_ts DESC, group_key, rep"},
                           {"_az", "clean_name, group_key, rep"},
                           {"_note", "note_tmdb DESC, votes_tmdb DESC, group_key, rep"}});
    }
}

qint64 ProjectionProvisoire::rebatir(Connexion &connexion) const
{
    const Chrono chrono;
    creerTablesProjection(connexion);
    connexion.executer(QStringLiteral("DELETE FROM oeuvres_vod; DELETE FROM oeuvres_series;"
                                      "DELETE FROM kv WHERE key IN ('oeuvres.etat', 'oeuvres.classes');"));
    return chrono.ecouleMs();
}

bool ProjectionDuSchema::refaire(Connexion &connexion, const QString &raison) const
{
    try {
        const qint64 ms = rebatir(connexion);
        torvJournal(QStringLiteral("projection: refonte (") + raison + QStringLiteral(") en ") + QString::number(ms)
                    + QStringLiteral("ms"));
        return true;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("projection: refonte IMPOSSIBLE (") + raison + QStringLiteral(") : ")
                    + texteDeLErreur(e));
        // The state goes before the rows: if a table then cannot be emptied, no state row is left
        // to vouch for what remains in it.
        desarmer(connexion, QStringLiteral("refonte en echec (") + raison + QLatin1Char(')'));
        vider(connexion);
        return false;
    }
}

void ProjectionDuSchema::desarmer(Connexion &connexion, const QString &raison) const
{
    try {
        connexion.executer(QStringLiteral("DELETE FROM kv WHERE key IN ('oeuvres.etat', 'oeuvres.classes');"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("projection: desarmement IMPOSSIBLE (") + texteDeLErreur(e) + QLatin1Char(')'));
    }
    torvJournal(QStringLiteral("projection: chemin rapide ETEINT - ") + raison);
}

void ProjectionDuSchema::vider(Connexion &connexion) const
{
    for (const QString &table : {QStringLiteral("oeuvres_vod"), QStringLiteral("oeuvres_series")}) {
        // Caught per table, so that a failure on oeuvres_vod still lets oeuvres_series be emptied.
        try {
            connexion.executer(QStringLiteral("DELETE FROM ") + table + QLatin1Char(';'));
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("projection: ") + table + QStringLiteral(" NON VIDEE (") + texteDeLErreur(e)
                        + QLatin1Char(')'));
        }
    }
}

} // namespace quelso
