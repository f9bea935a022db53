/*
 * Runs a fixed series of queries on a worker and keeps nothing but the number of rows.
 * prechaufferDisque starts lirePourPrechauffer, awaits its count and logs either that or the
 * failure. The queries run one after another on a single connection, which closes when the
 * function returns.
 */
#include "data/chargement/prechauffage_disque.h"

#include "core/horloge.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/sql.h"

#include <QCoroFuture>
#include <QDateTime>

namespace quelso {

QString dbPathDir(const QString &chemin)
{
    // A missing separator gives -1, so the maximum is the last separator of either kind:
    // "/a/b.sqlite" gives "/a", and a bare file name gives ".".
    const qsizetype i = std::max(chemin.lastIndexOf(QLatin1Char('/')), chemin.lastIndexOf(QLatin1Char('\\')));
    return i < 0 ? QStringLiteral(".") : chemin.left(i);
}

qint64 lirePourPrechauffer(const QString &cheminBase)
{
    installerJournal(dbPathDir(cheminBase));
    const std::unique_ptr<ConnexionSqlite> c = ConnexionSqlite::ouvrir(cheminBase, ConnexionSqlite::Mode::Lecture);
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    qint64 lignes = 0;
    // The rows are really fetched, as their number is taken from the result; the result itself is
    // dropped at the end of the call.
    const auto compter = [&](const char *sql, const Parametres &p = {}) {
        lignes += qint64(c->lire(QString::fromLatin1(sql), p).size());
    };
    // ?1 is now and ?2 is a day earlier, whatever their order in the text. The join finds
    // programmes on air that began within the last 24 hours.
    compter("SELECT l.id, e.start_ts FROM live_channels l CROSS JOIN epg e ON e.channel_id = l.epg_id COLLATE NOCASE "
            "AND e.source_id = l.source_id AND e.start_ts > ?2 AND e.start_ts <= ?1 AND e.stop_ts > ?1;",
            {ValeurSql(maintenant), ValeurSql(maintenant - 86'400)});
    compter("SELECT id FROM vod ORDER BY added_ts DESC LIMIT 600;");
    compter("SELECT id FROM series ORDER BY added_ts DESC LIMIT 600;");
    compter("SELECT id FROM vod ORDER BY rating DESC, added_ts DESC LIMIT 600;");
    compter("SELECT id FROM series ORDER BY rating DESC, added_ts DESC LIMIT 600;");
    for (const char *genre : {"movie", "tv"})
        compter("SELECT group_key FROM tmdb_cache WHERE item_type = ? ORDER BY rating DESC LIMIT 3000;",
                {ValeurSql(QString::fromLatin1(genre))});
    compter("SELECT item_key FROM watch;");
    // Two guide reads per source, active or not: when its guide ends, and whether something in it
    // has yet to end.
    for (const LigneSql &source : c->lire(QStringLiteral("SELECT id FROM sources;"))) {
        const qint64 id = source[0].entier();
        compter("SELECT MAX(stop_ts) FROM epg WHERE source_id = ?;", {ValeurSql(id)});
        compter("SELECT EXISTS(SELECT 1 FROM epg WHERE stop_ts > ? AND source_id = ? LIMIT 1);",
                {ValeurSql(maintenant), ValeurSql(id)});
    }
    compter("SELECT * FROM live_channels;");
    compter("SELECT * FROM categories;");
    return lignes;
}

QCoro::Task<> prechaufferDisque(QString cheminBase)
{
    const Chrono chrono;
    // The lambda captures the path by value, so the worker has its own copy on its own thread.
    QFuture<qint64> lecture =
        lancerIsolatPonctuel(QStringLiteral("torv-prechauffe"), [cheminBase] { return lirePourPrechauffer(cheminBase); });
    // An exception thrown by the reads comes out at the co_await and ends as a log line.
    try {
        const qint64 lignes = co_await lecture;
        torvJournal(QStringLiteral("prechauffage disque: %1 lignes en %2ms").arg(lignes).arg(chrono.ecouleMs()));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("prechauffage disque: impossible (%1)").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace quelso
