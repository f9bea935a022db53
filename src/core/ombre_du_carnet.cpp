#include "core/ombre_du_carnet.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/pose_du_carnet.h"

#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <exception>

namespace quelso {

namespace {

const QStringList kTablesDuVisionnage = {QStringLiteral("profiles"), QStringLiteral("watch"),
                                          QStringLiteral("favorites"), QStringLiteral("sync_tombes")};

struct DefinitionDOmbre {
    // Tells a later connection that happens to get the same address apart.
    QString fichier;
    QStringList ddl;
};

// One per thread: a connection never leaves the thread that opened it.
thread_local QHash<sqlite3 *, DefinitionDOmbre> t_ombres;

bool rejouable(const GesteDiffere &geste)
{
    if (geste.kv || geste.ecritures.empty())
        return false;
    return std::all_of(geste.ecritures.begin(), geste.ecritures.end(), [](const EcritureSql &e) {
        const auto table = tableEcrite(e.sql);
        return table && kTablesDuVisionnage.contains(*table);
    });
}

} // namespace

const QStringList &ddlOmbre(Connexion &connexion)
{
    sqlite3 *brut = connexion.brut();
    const char *nom = sqlite3_db_filename(brut, "main");
    const QString fichier = nom ? QString::fromUtf8(nom) : QString();
    auto connue = t_ombres.find(brut);
    if (connue != t_ombres.end() && connue->fichier == fichier)
        return connue->ddl;

    static const QRegularExpression index(QStringLiteral("^CREATE (UNIQUE )?INDEX "));
    QStringList tables;
    QStringList indexes;
    for (const QString &table : kTablesDuVisionnage) {
        const auto lignes = connexion.lire(
            QStringLiteral("SELECT type, name, sql FROM main.sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                           "AND type IN ('table', 'index');"),
            {table});
        for (const LigneSql &ligne : lignes) {
            QString sql = ligne[2].texte();
            if (ligne[0].texte() == QLatin1StringView("table")) {
                const qsizetype debut = sql.indexOf(QStringLiteral("CREATE TABLE "));
                if (debut >= 0)
                    sql.replace(debut, 13, QStringLiteral("CREATE TEMP TABLE "));
                tables.push_back(sql);
            } else {
                const auto m = index.match(sql);
                if (m.hasMatch())
                    sql.replace(0, m.capturedLength(),
                                QStringLiteral("CREATE ") + m.captured(1) + QStringLiteral("INDEX temp."));
                indexes.push_back(sql);
            }
        }
    }
    DefinitionDOmbre &definition = t_ombres[brut];
    definition.fichier = fichier;
    definition.ddl = tables + indexes;
    return definition.ddl;
}

void jeterLOmbre(Connexion &connexion)
{
    for (auto t = kTablesDuVisionnage.crbegin(); t != kTablesDuVisionnage.crend(); ++t)
        connexion.executer(QStringLiteral("DROP TABLE IF EXISTS temp.") + *t + QLatin1Char(';'));
    connexion.executer(QStringLiteral("DROP TABLE IF EXISTS temp.ombre_ecritures;"));
}

void lireSousLeCarnet(Connexion &connexion, const std::vector<GesteDiffere> &enAttente, const QString &seance,
                      const std::function<void()> &lire, const QString &libelle)
{
    std::vector<const GesteDiffere *> aRejouer;
    for (const GesteDiffere &geste : enAttente) {
        if (rejouable(geste))
            aRejouer.push_back(&geste);
    }
    if (aRejouer.empty()) {
        lire();
        return;
    }

    try {
        connexion.executer(QStringLiteral("BEGIN;"));
        try {
            const qint64 marque = poseJusqua(connexion, seance);
            for (const QString &sql : ddlOmbre(connexion))
                connexion.executer(sql);
            for (const QString &t : kTablesDuVisionnage)
                connexion.executer(QStringLiteral("INSERT INTO temp.") + t + QStringLiteral(" SELECT * FROM main.") + t
                                   + QLatin1Char(';'));
            for (const GesteDiffere *geste : aRejouer) {
                // Already applied: the copied rows hold it.
                if (geste->numero <= marque)
                    continue;
                connexion.executer(QStringLiteral("SAVEPOINT ombre;"));
                try {
                    for (const EcritureSql &e : geste->ecritures)
                        connexion.executer(e.sql, e.parametres);
                } catch (const ErreurSql &) {
                    // The copies refuse it as the file would: the read sees
                    // the state without it.
                    connexion.executer(QStringLiteral("ROLLBACK TO ombre;"));
                }
                connexion.executer(QStringLiteral("RELEASE ombre;"));
            }
            // Armed after the replay: it counts only the read's own writes.
            connexion.executer(QStringLiteral("CREATE TEMP TABLE ombre_ecritures(n INTEGER NOT NULL);"));
            connexion.executer(QStringLiteral("INSERT INTO temp.ombre_ecritures(n) VALUES (0);"));
            for (const QString &t : kTablesDuVisionnage) {
                for (const char *operation : {"INSERT", "UPDATE", "DELETE"}) {
                    const QString op = QLatin1StringView(operation);
                    connexion.executer(QStringLiteral("CREATE TEMP TRIGGER ombre_") + t + QLatin1Char('_') + op.toLower()
                                       + QStringLiteral(" AFTER ") + op + QStringLiteral(" ON ") + t
                                       + QStringLiteral(" BEGIN UPDATE ombre_ecritures SET n = n + 1; END;"));
                }
            }
            connexion.executer(QStringLiteral("COMMIT;"));
        } catch (...) {
            annulerSansMasquer(connexion, QStringLiteral("ombre du carnet"));
            throw;
        }
    } catch (...) {
        try {
            jeterLOmbre(connexion);
        } catch (...) {
            // The set-up's failure is the one to pass on.
        }
        throw;
    }

    std::exception_ptr echecDeLaLecture;
    try {
        lire();
    } catch (...) {
        echecDeLaLecture = std::current_exception();
    }
    // The read's own failure comes first; then the count's, then the drop's.
    std::exception_ptr echec = echecDeLaLecture;
    qint64 ecrites = 0;
    try {
        const auto n = connexion.valeur(QStringLiteral("SELECT n FROM temp.ombre_ecritures;"));
        ecrites = n && n->type() == ValeurSql::Type::Entier ? n->entier() : 0;
    } catch (...) {
        if (!echec)
            echec = std::current_exception();
    }
    try {
        jeterLOmbre(connexion);
    } catch (...) {
        if (!echec)
            echec = std::current_exception();
    }
    if (ecrites != 0)
        torvJournal(QStringLiteral("geste: la demande ") + libelle
                    + QStringLiteral(" a ECRIT pendant une lecture sous le carnet (") + QString::number(ecrites)
                    + QStringLiteral(" ligne(s)) - ce qui touchait le visionnage est perdu"));
    if (echec)
        std::rethrow_exception(echec);
}

} // namespace quelso
