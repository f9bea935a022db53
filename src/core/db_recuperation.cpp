// A catalogue file that SQLite finds damaged does not stop the program: it is
// moved aside under a dated name (never deleted), the last backup takes its
// place when there is one, otherwise a new file, and four key-value entries
// record what happened for the onboarding notice and the downloads sweep.
#include "core/db.h"

#include "core/journal.h"

#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace quelso {

namespace {

const QString kSuffixes[] = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

// The path without the last extension of its file name.
QString sansExtension(const QString &chemin)
{
    const qsizetype barre = chemin.lastIndexOf(QLatin1Char('/'));
    const qsizetype point = chemin.lastIndexOf(QLatin1Char('.'));
    return point > barre + 1 ? chemin.left(point) : chemin;
}

bool estUnDommage(const ErreurSql &e) { return e.codePrimaire() == 11 || e.codePrimaire() == 26; }

void effacerLaBase(const QString &chemin)
{
    for (const QString &suffixe : kSuffixes)
        QFile::remove(chemin + suffixe);
}

// Copies the backup onto `chemin`; its path, or empty when it could not be used.
QString restaurer(const QString &chemin, const QString &sauvegarde, const QString &raison)
{
    QString echec;
    QFile copie(sauvegarde);
    if (!copie.copy(chemin)) {
        echec = copie.errorString();
    } else {
        const QDateTime modifiee = QFileInfo(sauvegarde).lastModified();
        if (modifiee.isValid()) {
            torvJournal(QStringLiteral("base: CORROMPUE (") + raison
                        + QStringLiteral(") - restauree depuis la sauvegarde du ")
                        + modifiee.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            return sauvegarde;
        }
        echec = QStringLiteral("date de la sauvegarde illisible");
    }
    torvJournal(QStringLiteral("base: sauvegarde illisible (") + echec + QStringLiteral(") - base neuve"));
    effacerLaBase(chemin);
    return {};
}

} // namespace

QString TorvDb::cheminSauvegarde(const QString &chemin)
{
    return sansExtension(chemin) + QStringLiteral(".sauvegarde.sqlite");
}

std::optional<QString> TorvDb::quarantine(const QString &chemin)
{
    const QString cible = sansExtension(chemin) + QStringLiteral(".corrompue-")
                          + maintenantLocal().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"))
                          + QStringLiteral(".sqlite");
    std::vector<std::pair<QString, QString>> deplaces;
    for (const QString &suffixe : kSuffixes) {
        const QString source = chemin + suffixe;
        if (!QFile::exists(source))
            continue;
        if (!QFile::rename(source, cible + suffixe)) {
            // All or nothing: a main file gone while its old "-wal" stays would
            // have SQLite replay that journal into the next file of that name.
            for (auto d = deplaces.rbegin(); d != deplaces.rend(); ++d)
                QFile::rename(d->second, d->first);
            return std::nullopt;
        }
        deplaces.emplace_back(source, cible + suffixe);
    }
    return QFileInfo(cible).fileName();
}

std::unique_ptr<TorvDb> TorvDb::recuperer(const QString &chemin, const Envelopper &envelopper,
                                          const ErreurSql &cause, const ProjectionDuSchema &projection)
{
    const QString raison = cause.messageSqlite();
    const auto quarantaine = quarantine(chemin);
    if (!quarantaine)
        throw cause;

    const QString sauvegarde = cheminSauvegarde(chemin);
    QString restauree;
    if (QFile::exists(sauvegarde)) {
        restauree = restaurer(chemin, sauvegarde, raison);
    } else {
        torvJournal(QStringLiteral("base: CORROMPUE (") + raison
                    + QStringLiteral(") - aucune sauvegarde, base neuve"));
    }

    std::unique_ptr<TorvDb> db;
    try {
        db = openAt(chemin, envelopper, projection);
    } catch (const ErreurSql &e) {
        if (restauree.isEmpty() || !estUnDommage(e))
            throw;
        // A damaged backup would otherwise be restored again at every start,
        // each time ending in the same failure. It stays where it is; only the
        // copy made of it goes.
        torvJournal(QStringLiteral("base: sauvegarde illisible (") + e.messageSqlite()
                    + QStringLiteral(") - base neuve"));
        effacerLaBase(chemin);
        restauree.clear();
        db = openAt(chemin, envelopper, projection);
    }

    // The handle is not in deferred mode yet: these land in the file at once.
    db->setKv(QStringLiteral("db_recovered_at"), QString::number(maintenantLocal().toSecsSinceEpoch()));
    db->setKv(QStringLiteral("db_recovered_file"), *quarantaine);
    db->setKv(QStringLiteral("db_recovered_reason"), raison);
    db->setKv(QStringLiteral("db_restored_from"), restauree);
    return db;
}

} // namespace quelso
