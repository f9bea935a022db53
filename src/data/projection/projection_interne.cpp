/*
 * Copies rows from temporary work tables into the real projection tables in rowid-bounded slices,
 * with the checked SQL names, `kv` access and row counts this needs. The order is: create a work
 * table, fill it, turn its highest rowid into slice starts, copy each slice through
 * EcrivainParTranches, drop the work tables. The writer owns a PointsDeControleDiffere, whose hook
 * on the connection records the log size that decides when a checkpoint runs. Both keep a
 * reference to the connection, which must outlive them.
 */
#include "data/projection/projection_interne.h"

#include "core/horloge.h"
#include "core/journal.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

namespace quelso::projection_interne {

std::optional<QString> lireKv(Connexion &connexion, const QString &cle)
{
    const auto valeur = connexion.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
    if (!valeur)
        return std::nullopt;
    return valeur->texte();
}

void poserKv(Connexion &connexion, const QString &cle, const QString &valeur)
{
    connexion.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?);"), {cle, valeur});
}

std::optional<qint64> entierDe(const QString &texte)
{
    // Qt refuses empty text, trailing letters such as "12a" and values beyond 64 bits, but skips
    // blanks around the number, so " 42 " gives 42.
    bool ok = false;
    const qint64 n = texte.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString sha1Hex(const QString &texte)
{
    return QString::fromLatin1(QCryptographicHash::hash(texte.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Hands back the caller's own reference, not a copy, so the result for a temporary may be used
// only within the same expression.
const QString &exigerNomSql(const QString &nom)
{
    // `debut` is true while a part of the name still needs its first character. "temp.t1" passes:
    // the dot sets it again and the "t" clears it before the digit. "a..b" fails on the second
    // dot, "1a" on its digit, and "a." leaves it true for the final test.
    bool debut = true;
    bool valide = !nom.isEmpty();
    for (const QChar c : nom) {
        if (c == QLatin1Char('.') && !debut) {
            debut = true;
            continue;
        }
        const bool lettre = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        const bool chiffre = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!(lettre || (chiffre && !debut))) {
            valide = false;
            break;
        }
        debut = false;
    }
    if (!valide || debut)
        throw ErreurEtat(QStringLiteral("nom SQL refuse : \"") + nom + QLatin1Char('"'));
    return nom;
}

qint64 exigerUneLigneParOeuvre(Connexion &connexion, Genre genre, const QString &table, const QString &visibilite,
                               const QString &debut, const QString &cles)
{
    const QString parmi = cles.isEmpty() ? QString() : QStringLiteral(" AND group_key IN ") + cles;
    // Both counts come from one statement, so they see the same snapshot. `WHERE 1` lets the key
    // filter be appended as an AND, and `visibilite` must be written for alias `v`. The numbers
    // are compared, not which keys are present.
    const auto lignes = connexion.lire(QStringLiteral("SELECT (SELECT COUNT(*) FROM ") + exigerNomSql(table)
                                       + QStringLiteral(" WHERE 1") + parmi
                                       + QStringLiteral("), (SELECT COUNT(DISTINCT v.group_key) FROM ")
                                       + tableCatalogue(genre) + QStringLiteral(" v WHERE ") + visibilite
                                       + (cles.isEmpty() ? QString() : QStringLiteral(" AND v.group_key IN ") + cles)
                                       + QStringLiteral(");"));
    const qint64 oeuvres = lignes.at(0)[0].entier();
    const qint64 clefs = lignes.at(0)[1].entier();
    if (oeuvres != clefs)
        throw ProjectionIncomplete(debut + QStringLiteral(" : ") + QString::number(oeuvres)
                                   + QStringLiteral(" oeuvres pour ") + QString::number(clefs)
                                   + QStringLiteral(" clefs visibles")
                                   + (cles.isEmpty() ? QString() : QStringLiteral(" parmi les clefs touchees")));
    return oeuvres;
}

QString nouveauJeton(const QString &genre)
{
    const auto microsecondes = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    return genre + QLatin1Char('|') + QString::number(microsecondes) + QLatin1Char('-')
           + QString::number(QRandomGenerator::global()->bounded(1 << 30));
}

void creerTableDeTravail(Connexion &connexion, const QString &travail, const QString &colonnes)
{
    const QString &nom = exigerNomSql(travail);
    connexion.executer(QStringLiteral("DROP TABLE IF EXISTS ") + nom + QLatin1Char(';'));
    connexion.executer(QStringLiteral("CREATE TABLE ") + nom + QLatin1Char('(') + colonnes + QStringLiteral(");"));
}

void jeterTablesDeTravail(Connexion &connexion, const QString &lieu, const std::function<QString(Genre)> &travail)
{
    for (const Genre g : kGenresProjetes) {
        // The try sits inside the loop and covers the name check too, so a failure for vod still
        // lets series be dropped.
        try {
            connexion.executer(QStringLiteral("DROP TABLE IF EXISTS ") + exigerNomSql(travail(g)) + QLatin1Char(';'));
        } catch (const std::exception &e) {
            torvJournal(lieu + QStringLiteral(": table de travail ") + texteDuGenre(g) + QStringLiteral(" NON JETEE (")
                        + texteDeLErreur(e) + QLatin1Char(')'));
        }
    }
}

qint64 plusGrandRowid(Connexion &connexion, const QString &travail)
{
    return connexion.valeur(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM ") + exigerNomSql(travail) + QLatin1Char(';'))
        ->entier();
}

QList<qint64> debutsDesTranches(qint64 maxRowid)
{
    QList<qint64> debuts;
    // A highest rowid of 4500 gives 0, 2000 and 4000; 4000 gives 0 and 2000, as row 4000 belongs
    // to the second slice; 0 gives no slice.
    for (qint64 debut = 0; debut < maxRowid; debut += kLignesParTranche)
        debuts << debut;
    return debuts;
}

void copierTranche(Connexion &connexion, const QString &table, const QString &travail, const QString &colonnes,
                   qint64 debut, bool remplacer)
{
    copierLignes(connexion, table, travail, colonnes, debut, debut + kLignesParTranche, remplacer);
}

void copierLignes(Connexion &connexion, const QString &table, const QString &travail, const QString &colonnes,
                  qint64 debut, qint64 fin, bool remplacer)
{
    // Without replacing, a conflict fails the statement and the caller rolls
    // its slice back whole: OR FAIL says so without the default's statement
    // rollback, for which SQLite would keep a copy of every page the slice
    // touches. OR REPLACE keeps one too (its NOT NULL checks roll back the
    // statement) and costs as much; it serves only where rows take a place.
    connexion.executer((remplacer ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT OR FAIL INTO "))
                           + exigerNomSql(table) + QLatin1Char('(') + colonnes
                           + QStringLiteral(") SELECT ") + colonnes + QStringLiteral(" FROM ") + exigerNomSql(travail)
                           + QStringLiteral(" WHERE rowid > ? AND rowid <= ? ORDER BY rowid;"),
                       {debut, fin});
}

PointsDeControleDiffere::PointsDeControleDiffere(Connexion &connexion) : connexion_(connexion)
{
    // Must be read before the hook goes in: SQLite reports 0 once the default hook is replaced. An
    // inner object on the same connection thus reads 0, which is how dernierPoint recognises it.
    pointAutomatique_ = static_cast<int>(
        connexion_.valeur(QStringLiteral("PRAGMA wal_autocheckpoint;")).value_or(ValeurSql(1000)).entier());
    // Replaces the automatic checkpoint's hook: only the log's size is noted.
    sqlite3_wal_hook(
        connexion_.brut(),
        [](void *moi, sqlite3 *, const char *, int pages) {
            static_cast<PointsDeControleDiffere *>(moi)->pagesDuJournal_ = pages;
            // Another code would make the COMMIT report an error although the data is already
            // committed.
            return SQLITE_OK;
        },
        this);
}

// Setting the threshold again also takes the hook out, so SQLite keeps no pointer to this object
// once it is gone.
PointsDeControleDiffere::~PointsDeControleDiffere()
{
    // Nested: the automatic checkpoint stays off for the outer one.
    sqlite3_wal_autocheckpoint(connexion_.brut(), std::max(pointAutomatique_, 0));
    if (!dernierFait_)
        dernierPoint();
}

qint64 PointsDeControleDiffere::dernierPoint()
{
    // Set before the tests, so the destructor does not try a second time even when nothing was
    // done here.
    dernierFait_ = true;
    if (pointAutomatique_ <= 0 || !connexion_.autocommit())
        return 0;
    const Chrono chrono;
    sqlite3_wal_checkpoint_v2(connexion_.brut(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return chrono.ecouleMs();
}

void PointsDeControleDiffere::apresCommit()
{
    if (pagesDuJournal_ >= kPagesParPoint) {
        // A checkpoint that fails or finds readers in the way is only put
        // off: the next commits try again.
        sqlite3_wal_checkpoint_v2(connexion_.brut(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        // The hook stores the real size again at the next commit it sees, so a checkpoint that was
        // cut short is retried if the log is still that long.
        pagesDuJournal_ = 0;
    }
}

EcrivainParTranches::EcrivainParTranches(Connexion &connexion, QString lieu)
    : connexion_(connexion), lieu_(std::move(lieu)), points_(connexion)
{
}

void EcrivainParTranches::ecrire(const std::function<void()> &tranche)
{
    // Stays outside the try: if the lock is refused, no transaction is open and there is nothing
    // to roll back. The connection must be in autocommit mode, as SQLite does not nest BEGIN. The
    // clock starts afterwards, so waiting for the lock is not counted.
    connexion_.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    const Chrono tenue;
    try {
        tranche();
        connexion_.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        annulerSansMasquer(connexion_, lieu_);
        throw;
    }
    ++transactions_;
    derniereTenueMs_ = tenue.ecouleMs();
    tenueMaxMs_ = std::max(tenueMaxMs_, derniereTenueMs_);
    points_.apresCommit();
}

void annulerSiOuverte(Connexion &connexion, const QString &lieu)
{
    // SQLite ends the transaction itself on some errors, such as a full disk, and a ROLLBACK would
    // then fail.
    if (!connexion.autocommit())
        annulerSansMasquer(connexion, lieu);
}

} // namespace quelso::projection_interne
