/*
 * Keeps the SQLite catalogue file in shape through one pass that runs its steps in a fixed order
 * on a single connection, and separately picks the works that still need metadata. The pass
 * indexes people, purges old guide rows, writes a backup, refolds names and finally may compact
 * the file. Cursors, timestamps and a request flag in the kv table carry its state from one pass
 * to the next. The long loops work in small batches with pauses between them. The two functions
 * returning a future only hand the work to a one-shot worker.
 */
#include "data/entretien/maintenance.h"

#include "core/db.h"
#include "core/ecritures_de_secours.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/regles_sql.h"
#include "core/sql.h"
#include "data/naming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

namespace quelso {

namespace {

constexpr qint64 kMio = 1'048'576;
constexpr qint64 kUnJour = 86'400;
constexpr qint64 kUneSemaine = 604'800;
constexpr qint64 kLibreAvantCompactage = 41'943'040;

qint64 secondeCourante() { return maintenantLocal().toSecsSinceEpoch(); }

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A stored value as text whatever its storage class; none for NULL and blobs.
std::optional<QString> texteOuRien(const ValeurSql &v)
{
    switch (v.type()) {
    case ValeurSql::Type::Texte: return v.texte();
    case ValeurSql::Type::Entier: return QString::number(v.entier());
    case ValeurSql::Type::Reel: return QString::number(v.reel());
    default: return std::nullopt;
    }
}

std::optional<QString> _kv(Connexion &c, const QString &cle)
{
    const std::optional<ValeurSql> v = c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
    if (!v)
        return std::nullopt;
    return texteOuRien(*v);
}

void _setKv(Connexion &c, const QString &cle, const QString &valeur)
{
    c.executer(QStringLiteral("INSERT INTO kv(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = "
                              "excluded.value;"),
               {cle, valeur});
}

// Missing, non-numeric and overflowing texts all give 0, and the callers count on it: a cursor of
// 0 starts from the first row, and a timestamp of 0 counts as long overdue. Surrounding spaces are
// trimmed first.
qint64 entierKv(Connexion &c, const QString &cle)
{
    const std::optional<QString> v = _kv(c, cle);
    bool ok = false;
    const qint64 n = v ? v->trimmed().toLongLong(&ok) : 0;
    return ok ? n : 0;
}

void _annulerSansMasquer(Connexion &c) { annulerSansMasquer(c, QStringLiteral("entretien")); }


} // namespace

bool autreTravailLourdEnCours()
{
    // The upkeep's own two labels are passed over; otherwise a pass listed among the heavy jobs
    // would block its own compaction.
    const QStringList noms = travauxLourdsEnCours().noms();
    for (const QString &nom : noms)
        if (nom != kLibelleEntretien && nom != kLibelleEntretienSauvegarde)
            return true;
    return false;
}

// Takes the first ten usable names from a JSON array of objects, in array order and untrimmed.
// Empty, malformed or non-array input gives an empty list, and blank names do not count towards
// the ten.
QStringList _castNames(const std::optional<QString> &json)
{
    if (!json || json->isEmpty())
        return {};
    QJsonParseError erreur;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QStringList noms;
    for (const QJsonValue &element : doc.array()) {
        if (!element.isObject())
            continue;
        const QJsonValue nom = element.toObject().value(QStringLiteral("name"));
        // A missing or null name falls through to the blank test below and costs one entry,
        // whereas a name of another type, such as a number, discards the whole list with the names
        // already gathered.
        if (!nom.isUndefined() && !nom.isNull() && !nom.isString())
            return {};
        const QString texte = nom.toString();
        if (texte.trimmed().isEmpty())
            continue;
        noms.append(texte);
        if (noms.size() == 10)
            break;
    }
    return noms;
}

std::optional<QString> _director(const std::optional<QString> &json)
{
    if (!json || json->isEmpty())
        return std::nullopt;
    QJsonParseError erreur;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isNull() || !doc.isObject())
        return std::nullopt;
    const QJsonValue d = doc.object().value(QStringLiteral("director"));
    if (!d.isString() || d.toString().trimmed().isEmpty())
        return std::nullopt;
    return d.toString();
}

// Copies the people of cached records into the people table, up to 500 records per transaction,
// and returns the number of records handled, not of people. Only records above the rowid kept in
// kv are read.
qint64 _indexPeople(Connexion &c)
{
    // One record's people, worked out before the write transaction so that
    // the lock is held only for the writes themselves.
    struct Personne {
        QString role, nom, plie;
        qint64 ordre;
    };
    struct Fiche {
        QString type, groupe;
        std::vector<Personne> personnes;
    };
    qint64 total = 0;
    // Deleting a record's people before inserting them lets the record be indexed again without
    // duplicates or people no longer listed.
    Instruction effacer = c.preparer(QStringLiteral("DELETE FROM people WHERE item_type = ? AND group_key = ?;"));
    Instruction inserer = c.preparer(QStringLiteral(
        "INSERT INTO people(item_type, group_key, role, name, name_fold, ord) VALUES (?, ?, ?, ?, ?, ?);"));
    for (;;) {
        const qint64 depart = entierKv(c, QStringLiteral("people_indexed_rowid"));
        const std::vector<LigneSql> lignes =
            c.lire(QStringLiteral("SELECT rowid, item_type, group_key, cast_json, extra_json FROM tmdb_cache WHERE "
                                  "rowid > ? AND tmdb_id IS NOT NULL ORDER BY rowid LIMIT 500;"),
                   {depart});
        if (lignes.empty())
            break;
        std::vector<Fiche> fiches;
        fiches.reserve(lignes.size());
        for (const LigneSql &l : lignes) {
            Fiche f{texteOuRien(l[1]).value_or(QString()), texteOuRien(l[2]).value_or(QString()), {}};
            const QStringList cast = _castNames(texteOuRien(l[3]));
            // The order number is the place in the list from _castNames, which has already dropped
            // blanks: Ann, a blank and Bob give Ann 0 and Bob 1.
            for (qsizetype i = 0; i < cast.size(); ++i) {
                const QString nom = cast[i].trimmed();
                if (!nom.isEmpty())
                    f.personnes.push_back({QStringLiteral("cast"), nom, foldForSearch(nom), qint64(i)});
            }
            if (const std::optional<QString> d = _director(texteOuRien(l[4]))) {
                const QString nom = d->trimmed();
                f.personnes.push_back({QStringLiteral("director"), nom, foldForSearch(nom), qint64(0)});
            }
            // Added even without people, so that rows left from an earlier indexing of the same
            // record are still deleted.
            fiches.push_back(std::move(f));
        }
        const qint64 curseur = lignes.back()[0].entier();
        c.executer(QStringLiteral("BEGIN;"));
        try {
            for (const Fiche &f : fiches) {
                effacer.executer({f.type, f.groupe});
                for (const Personne &p : f.personnes)
                    inserer.executer({f.type, f.groupe, p.role, p.nom, p.plie, p.ordre});
            }
            // The cursor commits together with the people it covers: after a rollback it still
            // points before this batch, and the next pass takes it again.
            _setKv(c, QStringLiteral("people_indexed_rowid"), QString::number(curseur));
            c.executer(QStringLiteral("COMMIT;"));
        } catch (const std::exception &) {
            _annulerSansMasquer(c);
            return total;
        }
        pause(25);
        total += qint64(lignes.size());
    }
    // Sets the cursor to the table's real maximum, which can also lower it: if it stood at 120 and
    // the highest rowid is now 100, new rows numbered from 101 would otherwise be passed over. An
    // empty table gives 0.
    const std::optional<ValeurSql> max = c.valeur(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM tmdb_cache;"));
    _setKv(c, QStringLiteral("people_indexed_rowid"), QString::number(max ? max->entierSouple() : 0));
    return total;
}

qint64 _purgeEpg(Connexion &c)
{
    // Fixed before the loop, so rows that turn stale during the pauses wait for the next pass. A
    // programme is kept for a day after its end.
    const qint64 limite = secondeCourante() - kUnJour;
    qint64 total = 0;
    for (;;) {
        c.executer(
            QStringLiteral("DELETE FROM epg WHERE rowid IN (SELECT rowid FROM epg WHERE stop_ts < ? LIMIT 500);"),
            {limite});
        // A deletion that changes nothing ends the loop: 1200 stale rows take deletions of 500,
        // 500 and 200, then one of 0, with a pause after the first three.
        const qint64 n = c.changements();
        if (n <= 0)
            break;
        total += n;
        pause(250);
    }
    return total;
}

// Returns true only when a new copy is in place. A backup not yet due, a failed check and a failed
// copy all give false; exceptions are logged and kept here so that the rest of the pass goes on.
bool _sauvegarderSiDue(Connexion &c, const QString &dbPath)
{
    try {
        const qint64 derniere = entierKv(c, QStringLiteral("sauvegarde_ts"));
        if (secondeCourante() - derniere < kUnJour)
            return false;
        const Chrono chrono;
        // SQLite answers the single text ok when it finds no problem and a description otherwise.
        // Checking first keeps a damaged file from overwriting the earlier copy.
        const std::optional<ValeurSql> verdict = c.valeur(QStringLiteral("PRAGMA quick_check;"));
        const QString texte = verdict ? texteOuRien(*verdict).value_or(QString()) : QString();
        if (texte == QStringLiteral("ok")) {
            const QString sauvegarde = TorvDb::cheminSauvegarde(dbPath);
            const QString temporaire = sauvegarde + QStringLiteral(".tmp");
            // VACUUM INTO refuses a target file that already has content, so a leftover from an
            // interrupted copy has to go first.
            if (QFileInfo::exists(temporaire) && !QFile::remove(temporaire))
                throw std::runtime_error("fichier temporaire impossible a effacer");
            c.executer(QStringLiteral("VACUUM INTO ?;"), {temporaire});
            // The copy is complete before it takes the final name, so a failure while writing it
            // leaves the previous backup in place.
            if (std::rename(QFile::encodeName(temporaire).constData(), QFile::encodeName(sauvegarde).constData()) != 0)
                throw std::runtime_error("renommage de la copie impossible");
            // Written after the rename: a failure before this point leaves the old timestamp, and
            // the backup stays due.
            c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('sauvegarde_ts', ?);"),
                       {QString::number(secondeCourante())});
            torvJournal(QStringLiteral("sauvegarde: ecrite en ") + QString::number(chrono.ecouleMs())
                        + QStringLiteral("ms (") + QString::number(QFileInfo(sauvegarde).size() / kMio)
                        + QStringLiteral(" Mo)"));
            return true;
        }
        // The backup timestamp is left alone here, so the next pass runs the check again instead
        // of waiting a day.
        c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('base_suspecte', '1');"));
        torvJournal(QStringLiteral("sauvegarde: base SUSPECTE, pas de copie (") + texte.section(QLatin1Char('\n'), 0, 0)
                    + QLatin1Char(')'));
        signalerDommage(QStringLiteral("quick_check: ") + texte.section(QLatin1Char('\n'), 0, 0));
        return false;
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("sauvegarde: impossible (") + QString::fromUtf8(erreur.what()) + QLatin1Char(')'));
        return false;
    }
}

// Recomputes the folded form of person names when the current folding recipe differs from the one
// recorded in kv. The cursor is kept in memory only: an interrupted run starts over in the next
// pass, but rows already corrected and committed then compare equal and are not written again.
qint64 _reparerNomsReplies(Connexion &c)
{
    if (_kv(c, QStringLiteral("fold_version")) == kFoldRecette())
        return 0;
    const Chrono chrono;
    qint64 corriges = 0;
    qint64 curseur = 0;
    for (;;) {
        std::vector<LigneSql> lignes;
        try {
            lignes = c.lire(
                QStringLiteral("SELECT rowid, name, name_fold FROM people WHERE rowid > ? ORDER BY rowid LIMIT 2000;"),
                {curseur});
            if (!lignes.empty())
                c.executer(QStringLiteral("BEGIN;"));
        } catch (const std::exception &erreur) {
            torvJournal(QStringLiteral("entretien: repli des personnes impossible (")
                        + QString::fromUtf8(erreur.what()) + QLatin1Char(')'));
            return corriges;
        }
        if (lignes.empty()) {
            // The recipe is recorded only once a read past the last row finds nothing, so a run
            // that returned early is tried again by the next pass.
            _setKv(c, QStringLiteral("fold_version"), kFoldRecette());
            torvJournal(QStringLiteral("entretien: repli ") + kFoldRecette() + QStringLiteral(" - ")
                        + QString::number(corriges) + QStringLiteral(" noms corriges (")
                        + QString::number(chrono.ecouleMs()) + QStringLiteral("ms)"));
            return corriges;
        }
        try {
            for (const LigneSql &l : lignes) {
                const QString pli = foldForSearch(texteOuRien(l[1]).value_or(QString()));
                // A stored NULL reads as none and differs from any text, even an empty one, so it
                // is filled in as well.
                if (texteOuRien(l[2]) != pli) {
                    c.executer(QStringLiteral("UPDATE people SET name_fold = ? WHERE rowid = ?;"), {pli, l[0].entier()});
                    ++corriges;
                }
                curseur = l[0].entier();
            }
            c.executer(QStringLiteral("COMMIT;"));
        } catch (const std::exception &erreur) {
            _annulerSansMasquer(c);
            torvJournal(QStringLiteral("entretien: repli des personnes interrompu (") + QString::fromUtf8(erreur.what())
                        + QLatin1Char(')'));
            return corriges;
        }
        pause(5);
    }
}

// An error replaces the whole line. The compaction part appears only when it took place, as in
// "entretien: 3 fiches indexees, 10 programmes perimes effaces, compactage 120 Mo -> 80 Mo
// (900ms)".
QString MaintenanceReport::toString() const
{
    if (error)
        return QStringLiteral("entretien: ECHEC ") + *error;
    QString t = QStringLiteral("entretien: ") + QString::number(peopleIndexed) + QStringLiteral(" fiches indexees, ")
                + QString::number(epgPurged) + QStringLiteral(" programmes perimes effaces");
    if (vacuumed)
        t += QStringLiteral(", compactage ") + QString::number(bytesBefore / kMio) + QStringLiteral(" Mo -> ")
             + QString::number(bytesAfter / kMio) + QStringLiteral(" Mo");
    return t + QStringLiteral(" (") + QString::number(durationMs) + QStringLiteral("ms)");
}

// Turns any standard exception, including one from opening the file, into the report's error, so
// that the caller still gets a report.
MaintenanceReport _maintenance(const QString &dbPath, bool allowVacuum)
{
    const Chrono chrono;
    MaintenanceReport r;
    std::unique_ptr<ConnexionSqlite> c;
    try {
        installerJournal(QFileInfo(dbPath).absolutePath());
        c = ConnexionSqlite::ouvrir(dbPath, ConnexionSqlite::Mode::Existant);
        poserAttenteDeVerrou(*c, 20000);
        enregistrerTorvFold(*c);
        r.peopleIndexed = _indexPeople(*c);
        r.epgPurged = _purgeEpg(*c);
        r.backedUp = _sauvegarderSiDue(*c, dbPath);
        _reparerNomsReplies(*c);
        const qint64 maintenant = secondeCourante();
        const qint64 derniere = entierKv(*c, QStringLiteral("maintenance_vacuum_ts"));
        const bool demande = _kv(*c, QStringLiteral("maintenance_vacuum_demande")) == QStringLiteral("1");
        // A stored request replaces the weekly delay but not the caller's permission: without
        // allowVacuum the request stays in kv for a later pass.
        if (allowVacuum && (demande || maintenant - derniere > kUneSemaine)) {
            const qint64 page = c->valeur(QStringLiteral("PRAGMA page_size;"))->entierSouple();
            // Free pages are what VACUUM gives back. With pages of 4096 bytes, 10,240 free pages
            // make exactly the 40 MiB threshold and are enough; 10,239 are not, unless a
            // compaction was requested.
            const qint64 libres = c->valeur(QStringLiteral("PRAGMA freelist_count;"))->entierSouple();
            const qint64 pages = c->valeur(QStringLiteral("PRAGMA page_count;"))->entierSouple();
            r.bytesBefore = page * pages;
            // An import or the guide that began meanwhile keeps the file as it
            // is: the request stays for the next run.
            if ((demande || page * libres >= kLibreAvantCompactage) && !autreTravailLourdEnCours()) {
                c->executer(QStringLiteral("VACUUM;"));
                r.bytesAfter = page * c->valeur(QStringLiteral("PRAGMA page_count;"))->entierSouple();
                // Both keys are written only after VACUUM has returned, so a failed compaction
                // keeps its request and its old date.
                _setKv(*c, QStringLiteral("maintenance_vacuum_ts"), QString::number(maintenant));
                _setKv(*c, QStringLiteral("maintenance_vacuum_demande"), QStringLiteral("0"));
                r.vacuumed = true;
            }
        }
    } catch (const std::exception &erreur) {
        // The counts gathered so far are dropped from the report, although batches already
        // committed remain in the file.
        r = MaintenanceReport{};
        r.error = QString::fromUtf8(erreur.what());
    }
    r.durationMs = chrono.ecouleMs();
    c.reset();
    return r;
}

QFuture<MaintenanceReport> runMaintenance(const QString &dbPath, bool allowVacuum)
{
    return lancerIsolatPonctuel(QStringLiteral("torv-entretien"),
                                [dbPath, allowVacuum] { return _maintenance(dbPath, allowVacuum); });
}

std::vector<OeuvreAEnrichir> _chercherAEnrichir(const QString &dbPath, qint64 floor)
{
    // The table names come from this list alone, never from outside.
    struct Table {
        QLatin1StringView table;
        QLatin1StringView type;
    };
    static constexpr Table kTables[] = {{QLatin1StringView("vod"), QLatin1StringView("movie")},
                                        {QLatin1StringView("series"), QLatin1StringView("tv")}};
    std::vector<OeuvreAEnrichir> oeuvres;
    std::unique_ptr<ConnexionSqlite> c;
    try {
        c = ConnexionSqlite::ouvrir(dbPath, ConnexionSqlite::Mode::Lecture);
        poserAttenteDeVerrou(*c, 20000);
        for (const Table &t : kTables) {
            // Both tables share one quota: 180 films leave room for 120 series, and 300 films end
            // the loop before series are read.
            const qint64 reste = kMaxAEnrichir - qint64(oeuvres.size());
            if (reste <= 0)
                break;
            // A work qualifies when it has no cached record or only records fetched before the
            // floor. Grouping gives one line per work, and the newest added time among its rows
            // decides its place.
            const std::vector<LigneSql> lignes = c->lire(
                QStringLiteral("SELECT group_key, clean_name, year FROM ") + t.table
                    + QStringLiteral(" v WHERE NOT EXISTS (SELECT 1 FROM tmdb_cache t WHERE t.item_type = ?1 AND "
                                     "t.group_key = v.group_key AND t.fetched_at >= ?2) GROUP BY group_key ORDER BY "
                                     "MAX(added_ts) DESC LIMIT ?3;"),
                {QString(t.type), floor, reste});
            for (const LigneSql &l : lignes) {
                OeuvreAEnrichir o;
                o.groupKey = texteOuRien(l[0]).value_or(QString());
                o.cleanName = texteOuRien(l[1]).value_or(QString());
                o.itemType = QString(t.type);
                o.year = l[2].entierOuRien();
                oeuvres.push_back(std::move(o));
            }
        }
    } catch (const std::exception &) {
        // What was gathered stands; the backfill simply has less to go through.
    }
    c.reset();
    return oeuvres;
}

QFuture<std::vector<OeuvreAEnrichir>> chercherAEnrichir(const QString &dbPath, qint64 floor)
{
    return lancerIsolatPonctuel(QStringLiteral("torv-a-enrichir"),
                                [dbPath, floor] { return _chercherAEnrichir(dbPath, floor); });
}

} // namespace quelso
