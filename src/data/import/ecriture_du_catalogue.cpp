/*
 * Gives the import's writers their common tools: the columns to fill, fingerprints that tell
 * unchanged rows or answers, inserts of many rows at a time, and transactions kept short so that
 * other connections get the write lock. Long writes either run in a transaction their caller
 * opened, which RespirationVerrou commits and reopens on the way, or go through etapeDEcriture,
 * which opens and commits its own. The first fill of empty tables also drops their plain indexes
 * and notes their SQL in kv; RemplissageNeuf then puts them back through finir, or through
 * abandonner after a failure.
 */
#include "data/import/ecriture_du_catalogue.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/sql.h"
#include "data/projection/projection_interne.h"
#include "data/projection/projection_oeuvres.h"
#include "data/renormalize.h"

#include <QCryptographicHash>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace quelso {

// ---- Rows -----------------------------------------------------------------

namespace {

// The column's description holds one reading for each kind of source, so the same table can give
// an Xtream import and a list import different value columns.
bool lue(const ColonneDuCatalogue &c, Lecteur lecteur)
{
    return lecteur == Lecteur::xtream ? c.xtream != LectureXtream::aucune : c.liste != LectureListe::aucune;
}

QStringList nomsDe(const std::vector<const ColonneDuCatalogue *> &colonnes)
{
    QStringList noms;
    for (const ColonneDuCatalogue *c : colonnes)
        noms << c->nom.toString();
    return noms;
}

} // namespace

QStringList ColonnesEcrites::nomsDesValeurs() const { return nomsDe(valeurs); }

QStringList ColonnesEcrites::nomsDesDerivees() const { return nomsDe(derivees); }

// The result counts among the value columns only, so it is an offset into a row's values and not a
// column number of the table. An absent name gives -1.
int ColonnesEcrites::place(QStringView nom) const
{
    for (std::size_t k = 0; k < valeurs.size(); ++k)
        if (valeurs[k]->nom == nom)
            return int(k);
    return -1;
}

// The lists follow the order of the table's description and hold pointers to its columns, which
// must outlive the result.
ColonnesEcrites colonnesEcrites(Connexion &connexion, const TableDuCatalogue &table, Lecteur lecteur)
{
    // A file whose schema was repaired may lack a derived column until the
    // search pass adds it.
    const QStringList presentes = colonnesDe(connexion, table.nom.toString());
    ColonnesEcrites e;
    for (const ColonneDuCatalogue &c : table.colonnes) {
        switch (c.role) {
        case RoleDeColonne::entree:
        case RoleDeColonne::entreeGardee:
            if (lue(c, lecteur))
                e.valeurs.push_back(&c);
            break;
        case RoleDeColonne::derivee:
            if (presentes.contains(c.nom.toString()))
                e.derivees.push_back(&c);
            break;
        case RoleDeColonne::nouveaute:
            e.nouveaute = presentes.contains(c.nom.toString());
            break;
        case RoleDeColonne::cle:
        case RoleDeColonne::flux:
        case RoleDeColonne::autre:
            break;
        }
    }
    return e;
}

// The reader passed here has no effect on the answer: only the derived columns are counted, and
// these depend on what the file holds.
bool toutesLesDerivees(Connexion &connexion, const TableDuCatalogue &table)
{
    return colonnesEcrites(connexion, table, Lecteur::xtream).derivees.size()
           == table.avecLesRoles({RoleDeColonne::derivee}).size();
}

// Appends after what `valeurs` already holds, in the order of nomsDesDerivees, so the values line
// up with the column names a caller puts in its SQL.
void ajouterDerivees(const ColonnesEcrites &colonnes, const QString &nom, const QString &nomPropre,
                     std::vector<ValeurSql> &valeurs)
{
    for (const ColonneDuCatalogue *c : colonnes.derivees)
        valeurs.push_back(valeurDerivee(c->regle, nom, nomPropre));
}

// ---- Fingerprints ---------------------------------------------------------

namespace {

// The walk behind the fingerprints, value by value.
class EmpreinteEnCours {
public:
    // Each kind of value goes in behind its own mark, so that a null, a number and an empty text
    // do not enter the state in the same way.
    void nul() { melanger(0x6E); }
    // Integers and reals share one form, so 5 and 5.0 give the same fingerprint whichever way
    // SQLite stored the number. The conversion is exact for integers up to 2^53; beyond that,
    // neighbours can fall on the same double.
    void nombre(double d)
    {
        melanger(0x23);
        melanger(std::bit_cast<quint64>(d));
    }
    // Texts go in as UTF-8, the form SQLite holds them in: a stored row is
    // hashed from its bytes without being converted. Eight bytes a step.
    void texte(const char *octets, qsizetype taille)
    {
        melanger(0x73);
        parMots(octets, taille, [this](quint64 mot) { melanger(mot); });
    }
    void texte(const QString &t)
    {
        const QByteArray utf8 = t.toUtf8();
        texte(utf8.constData(), utf8.size());
    }
    // SQLite's integers are signed, so the 64 bits are kept as they are and the result may be
    // negative.
    qint64 valeur() const { return std::bit_cast<qint64>(h_); }

private:
    // Every bit of `x` reaches the whole state: the product carries low bits
    // up, the shift brings high bits down.
    void melanger(quint64 x)
    {
        // Multiplying by an odd number and the xor-shift below are both one-to-one on 64 bits: two
        // different states that receive the same value stay different.
        h_ = (h_ ^ x) * 0x9e3779b97f4a7c15ULL;
        h_ ^= h_ >> 31;
    }
    quint64 h_ = 0xcbf29ce484222325ULL;
};

} // namespace

// Hashes `nombre` columns from `premiere` on, counted from 0: with 2 and 3, columns 2, 3 and 4.
// The statement must stand on a row. Each case must mix its value just as empreinteDesValeurs
// does, or unchanged rows would look changed.
qint64 empreinteLue(const Instruction &lecture, int premiere, int nombre)
{
    sqlite3_stmt *stmt = lecture.brut();
    EmpreinteEnCours e;
    for (int k = premiere; k < premiere + nombre; ++k) {
        switch (sqlite3_column_type(stmt, k)) {
        case SQLITE_INTEGER:
            e.nombre(double(sqlite3_column_int64(stmt, k)));
            break;
        case SQLITE_FLOAT:
            e.nombre(sqlite3_column_double(stmt, k));
            break;
        case SQLITE_TEXT: {
            // The text is asked for before its length: the first call may convert the value, and
            // the length must be that of the converted bytes. The pointer belongs to SQLite and is
            // good only until the statement moves on.
            const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(stmt, k));
            e.texte(octets, sqlite3_column_bytes(stmt, k));
            break;
        }
        case SQLITE_BLOB:
            // A blob stands for its text form.
            e.texte(QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(stmt, k)),
                                      sqlite3_column_bytes(stmt, k)));
            break;
        default:
            e.nul();
            break;
        }
    }
    return e.valeur();
}

// The counterpart of empreinteLue for values held in memory. The two results can be compared only
// when the values come in the same order as the columns of the SELECT.
qint64 empreinteDesValeurs(std::span<const ValeurSql> valeurs)
{
    EmpreinteEnCours e;
    for (const ValeurSql &v : valeurs) {
        switch (v.type()) {
        case ValeurSql::Type::Nul:
            e.nul();
            break;
        case ValeurSql::Type::Entier:
            e.nombre(double(v.entier()));
            break;
        case ValeurSql::Type::Reel:
            e.nombre(v.reel());
            break;
        case ValeurSql::Type::Texte:
            e.texte(v.texte());
            break;
        case ValeurSql::Type::Blob:
            // A blob stands for its text form.
            e.texte(QString::fromUtf8(v.blob()));
            break;
        }
    }
    return e.valeur();
}

namespace {

QString cleDeLEmpreinte(qint64 sourceId) { return QStringLiteral("memo.import.") + QString::number(sourceId); }

} // namespace

// Besides the answer, this covers the naming labels and version stored in kv, the naming version
// of the code and `forme`: a change in one of them makes the same answer count as new.
QString empreinteDeLImport(Connexion &c, QByteArrayView empreinteDeLaReponse, QByteArrayView forme)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(empreinteDeLaReponse);
    for (const char *cle : {"naming_labels", "naming_version"}) {
        const std::optional<ValeurSql> v =
            c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {QString::fromLatin1(cle)});
        // The key and the line end keep neighbouring values apart. A missing row goes in as
        // "naming_labels=-", a row without text as "naming_labels=", so the two cases differ.
        h.addData(QByteArray(QByteArray(cle) + '=' + (v ? v->texteOuRien().value_or(QString()).toUtf8() : QByteArray("-"))
                             + '\n'));
    }
    h.addData(QByteArray(QByteArray::number(kVersionDeNommage) + '|' + forme.toByteArray()));
    return QString::fromLatin1(h.result().toHex());
}

// A matching fingerprint is not enough. The answer is also false while either import_confort key
// is in kv, and when the source has no film, channel or series left: after an erasure the
// fingerprint could still match, with nothing in the tables.
bool dejaEcrites(Connexion &c, qint64 sourceId, const QString &empreinte)
{
    const auto lignes = c.lire(
        QStringLiteral("SELECT (SELECT value FROM kv WHERE key = ?1), EXISTS (SELECT 1 FROM kv WHERE key IN "
                       "('import_confort_ko', 'import_confort_du')), "
                       "EXISTS (SELECT 1 FROM vod WHERE source_id = ?2) OR EXISTS (SELECT 1 FROM live_channels "
                       "WHERE source_id = ?2) OR EXISTS (SELECT 1 FROM series WHERE source_id = ?2);"),
        {cleDeLEmpreinte(sourceId), sourceId});
    // A SELECT without FROM gives exactly one row, even when kv is empty, so there is always a
    // first line.
    const LigneSql &l = lignes.at(0);
    return l[0].texteOuRien() == empreinte && l[1].entier() == 0 && l[2].entier() != 0;
}

// Stores nothing while one of the import_confort keys is present. The naming keys are read as they
// stand at this call, so it belongs after the import's own changes to them. A failure is logged
// and goes no further: the catalogue is usable without its fingerprint.
void garderLEmpreinte(Connexion &c, qint64 sourceId, QByteArrayView empreinteDeLaReponse, QByteArrayView forme)
{
    try {
        if (!c.valeur(QStringLiteral("SELECT 1 FROM kv WHERE key IN ('import_confort_ko', 'import_confort_du');")))
            c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"),
                       {cleDeLEmpreinte(sourceId), empreinteDeLImport(c, empreinteDeLaReponse, forme)});
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: empreinte des listes non gardee (") + texteDeLErreur(e) + u')');
    }
}

// Without its key, dejaEcrites answers false for this source whatever the provider sends.
void oublierLEmpreinte(Connexion &c, qint64 sourceId)
{
    c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {cleDeLEmpreinte(sourceId)});
}

// ---- Batches --------------------------------------------------------------

namespace {

// Older SQLite libraries accept by default no more than 999 parameters in one statement.
constexpr int kParametresParInstruction = 999;

} // namespace

// `remplir` must append exactly `colonnes` values for its row, since the placeholders are counted
// from that number. `apres` runs after each statement, between two groups of rows, where a caller
// may pause. No transaction is opened here.
void insererParLots(Connexion &connexion, const QString &prefixe, int colonnes, std::size_t lignes,
                    const std::function<void(std::size_t ligne, std::vector<ValeurSql> &valeurs)> &remplir,
                    const std::function<void()> &apres)
{
    if (colonnes <= 0 || lignes == 0)
        return;
    // With 12 columns, 999 / 12 gives 83 rows a statement: 200 rows go as 83, 83 and 34.
    // `colonnes` must stay at 999 or below, otherwise this is 0 and the loop below makes no
    // progress.
    const std::size_t parInstruction = std::size_t(kParametresParInstruction / colonnes);
    QString groupe = QStringLiteral("(");
    for (int k = 0; k < colonnes; ++k)
        groupe += k == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    groupe += u')';
    const auto instruction = [&](std::size_t n) {
        QString sql = prefixe + QStringLiteral(" VALUES ");
        for (std::size_t r = 0; r < n; ++r) {
            if (r > 0)
                sql += QStringLiteral(", ");
            sql += groupe;
        }
        return connexion.preparer(sql + u';');
    };
    // The full-size statement is prepared once and run again for each full group; only a shorter
    // last group needs a statement of its own.
    std::optional<Instruction> pleine;
    std::vector<ValeurSql> valeurs;
    valeurs.reserve(parInstruction * std::size_t(colonnes));
    for (std::size_t debut = 0; debut < lignes; debut += parInstruction) {
        const std::size_t n = std::min(parInstruction, lignes - debut);
        std::optional<Instruction> reste;
        Instruction *i = nullptr;
        if (n == parInstruction) {
            if (!pleine)
                pleine.emplace(instruction(n));
            i = &*pleine;
        } else {
            reste.emplace(instruction(n));
            i = &*reste;
        }
        // Clearing keeps the reserved memory, so the groups share one allocation.
        valeurs.clear();
        for (std::size_t r = debut; r < debut + n; ++r)
            remplir(r, valeurs);
        i->executer(Parametres(valeurs.begin(), valeurs.end()));
        if (apres)
            apres();
    }
}

// `valeurs` is flat, row after row: with 3 columns, row 2 starts at value 6. The division below
// counts whole rows only, so 8 values at 3 columns make 2 rows and the last two values are not
// written.
void insererEnTempParLots(Connexion &connexion, const QString &prefixe, int colonnes,
                          const std::vector<ValeurSql> &valeurs)
{
    if (colonnes <= 0)
        return;
    const std::size_t largeur = std::size_t(colonnes);
    insererParLots(connexion, prefixe, colonnes, valeurs.size() / largeur,
                   [&](std::size_t ligne, std::vector<ValeurSql> &lot) {
                       const auto base = valeurs.begin() + std::ptrdiff_t(ligne * largeur);
                       lot.insert(lot.end(), base, base + std::ptrdiff_t(largeur));
                   });
}

// ---- Transactions ---------------------------------------------------------

void ouvrirEcritureImport(TorvDb &db) { db.connexion().executer(QStringLiteral("BEGIN IMMEDIATE;")); }

void annulerImportSansMasquer(TorvDb &db) { annulerSansMasquer(db.connexion(), QStringLiteral("import")); }

void agrandirCacheDEcriture(TorvDb &db)
{
    constexpr int kCacheEcritureKio = 32768;
    // SQLite reads a negative cache size as KiB and a positive one as pages, so this asks for 32
    // MiB whatever the page size. It holds for this connection only.
    db.connexion().executer(QStringLiteral("PRAGMA cache_size = -%1;").arg(kCacheEcritureKio));
}

void reduireCacheDeRemplissage(TorvDb &db)
{
    constexpr int kCacheRemplissageKio = 4096;
    // The same unit as above: 4 MiB.
    db.connexion().executer(QStringLiteral("PRAGMA cache_size = -%1;").arg(kCacheRemplissageKio));
}

// Opens no transaction: the caller has begun one already, for the first thing a pause does is
// COMMIT. Build the object right after that BEGIN, so that its clock measures the hold of the
// lock.
RespirationVerrou::RespirationVerrou(Connexion &connexion, TrousDuVerrou &trous)
    : connexion_(connexion), trous_(trous),
      points_(std::make_unique<projection_interne::PointsDeControleDiffere>(connexion))
{
}

// Defined here, where PointsDeControleDiffere is a complete type, which unique_ptr needs in order
// to delete it.
RespirationVerrou::~RespirationVerrou() = default;

// Meant for a call after each row: it counts rows and reads the clock only once every
// kLignesParControle calls. After it returns, the rows written so far may be committed for good,
// and a later rollback undoes only what came after the pause.
void RespirationVerrou::peutSouffler()
{
    if (++lignes_ < kLignesParControle)
        return;
    lignes_ = 0;
    if (TrousDuVerrou::aRendre(tenue_.ecouleMs()))
        souffler();
}

void RespirationVerrou::souffler()
{
    // The order matters. The hold is measured after the COMMIT, which itself runs under the lock;
    // the checkpoint work and the breather come while the lock is free; the clock restarts only
    // after BEGIN IMMEDIATE, so waiting for the lock does not count as holding it.
    connexion_.executer(QStringLiteral("COMMIT;"));
    tenueMaxMs_ = std::max(tenueMaxMs_, tenue_.ecouleMs());
    ++respirations_;
    points_->apresCommit();
    trous_.apresCommit();
    connexion_.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    tenue_.redemarrer();
    lignes_ = 0;
}

// Like souffler, with the caller's own wait in place of the breather's. `attente` runs outside any
// transaction: if it throws, the rows written before it stay committed and no transaction is open
// when the exception leaves.
void RespirationVerrou::attendreHorsDuVerrou(const std::function<void()> &attente)
{
    connexion_.executer(QStringLiteral("COMMIT;"));
    tenueMaxMs_ = std::max(tenueMaxMs_, tenue_.ecouleMs());
    ++respirations_;
    points_->apresCommit();
    attente();
    connexion_.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    tenue_.redemarrer();
    lignes_ = 0;
}

// Counts the hold in progress too; without it, a write that never paused would report 0.
qint64 RespirationVerrou::tenuAuPlusMs() const { return std::max(tenueMaxMs_, tenue_.ecouleMs()); }

// Commits the last stretch and logs the step. The hold is read after the COMMIT, so its cost is
// part of the figure, and no new transaction is begun.
void RespirationVerrou::valider(const QString &etape)
{
    connexion_.executer(QStringLiteral("COMMIT;"));
    torvJournal(QStringLiteral("import: etape \"") + etape + QStringLiteral("\" - verrou tenu au plus ")
                + QString::number(tenuAuPlusMs()) + QStringLiteral(" ms, ") + QString::number(respirations_)
                + QStringLiteral(" respiration") + (respirations_ >= 2 ? QStringLiteral("s") : QString())
                + QStringLiteral(", ") + QString::number(trous_.trous())
                + QStringLiteral(" vrai(s) trou(s) depuis le debut de l import"));
}

// Call it with no transaction open, since SQLite does not nest BEGIN. Either everything `ecrire`
// wrote is committed, or it is rolled back and the exception goes on to the caller; `surTenue` and
// the breather run only after a successful commit.
void etapeDEcriture(Connexion &c, TrousDuVerrou &trous, const std::function<void(qint64)> &surTenue,
                    const std::function<void()> &ecrire)
{
    c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    // Started after BEGIN IMMEDIATE, so the time spent waiting for the lock is left out.
    const Chrono tenue;
    try {
        ecrire();
        c.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        // After some errors, such as a full disk, SQLite may have rolled back by itself;
        // autocommit is then on again and a second ROLLBACK would fail.
        if (!c.autocommit())
            annulerSansMasquer(c, QStringLiteral("import"));
        throw;
    }
    if (surTenue)
        surTenue(tenue.ecouleMs());
    trous.apresCommit();
}

// Calls `ecrire` once for each index from 0 to n - 1, in order, with one transaction a slice. A
// failure undoes the current slice only; the earlier ones stay written.
void ecrireParTranches(Connexion &c, TrousDuVerrou &trous, const std::function<void(qint64)> &surTenue,
                       std::size_t n, const std::function<void(std::size_t)> &ecrire)
{
    constexpr std::size_t kLignesEntreDeuxRegards = 64;
    std::size_t i = 0;
    while (i < n) {
        etapeDEcriture(c, trous, surTenue, [&] {
            const Chrono tenue;
            // At least one row is written in each slice, so the loop always advances. The clock is
            // read only when `i` is a multiple of 64: with 100 rows and a lock to give back at
            // once, the slices are 0 to 63 and 64 to 99.
            do {
                ecrire(i++);
            } while (i < n && (i % kLignesEntreDeuxRegards != 0 || !TrousDuVerrou::aRendre(tenue.ecouleMs())));
        });
    }
}

// ---- A source's rows ------------------------------------------------------

const QString &tableDuCatalogue(const QString &table)
{
    // A table name cannot be a bound parameter and has to be joined to the SQL text, so only the
    // names of this list get through.
    static const QStringList connues{QStringLiteral("categories"), QStringLiteral("live_channels"),
                                     QStringLiteral("vod"), QStringLiteral("series"), QStringLiteral("episodes")};
    if (!connues.contains(table))
        throw ErreurEtat(QStringLiteral("table de catalogue inconnue : ") + table);
    // This is the caller's own string and not the list's copy, so the reference lives no longer
    // than the argument.
    return table;
}

// Categories and episodes are not looked at: a source that has only those still counts as having
// no rows.
bool sourceSansLignes(Connexion &c, qint64 sourceId)
{
    return c.valeur(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM vod WHERE source_id = ?1) AND NOT EXISTS "
                                   "(SELECT 1 FROM series WHERE source_id = ?1) AND NOT EXISTS "
                                   "(SELECT 1 FROM live_channels WHERE source_id = ?1);"),
                    {sourceId})
               ->entier()
           != 0;
}

// The value is compared as well as the key, so a mark that names another source stays in place.
void leverLeRemplissage(Connexion &c, qint64 sourceId)
{
    c.executer(QStringLiteral("DELETE FROM kv WHERE key = ? AND value = ?;"),
               {TorvDb::kCleDuRemplissage, QString::number(sourceId)});
}

bool aLesColonnes(Connexion &c, const QString &table, std::initializer_list<const char16_t *> colonnes)
{
    const QStringList presentes = colonnesDe(c, table);
    return std::all_of(colonnes.begin(), colonnes.end(),
                       [&](const char16_t *n) { return presentes.contains(QString::fromUtf16(n)); });
}

// Categories go with the channels, under the same flag. With the three flags false no row is
// deleted, but the projection is still put out of service. No transaction is opened here, so the
// caller's own decides whether the deletions hold together.
void clearCatalog(TorvDb &db, qint64 sourceId, bool effacerChaines, bool effacerFilms, bool effacerSeries)
{
    QStringList tables;
    if (effacerChaines)
        tables << QStringLiteral("categories") << QStringLiteral("live_channels");
    if (effacerFilms)
        tables << QStringLiteral("vod");
    if (effacerSeries)
        tables << QStringLiteral("series");
    // The projection goes out of service before any row moves; the log says
    // whether rows are erased or written in place.
    desarmerProjection(db.connexion(), (tables.isEmpty() ? QStringLiteral("ecriture en place du catalogue de la source ")
                                                         : QStringLiteral("effacement du catalogue de la source "))
                                           + QString::number(sourceId));
    for (const QString &table : tables)
        db.connexion().executer(QStringLiteral("DELETE FROM ") + tableDuCatalogue(table)
                                    + QStringLiteral(" WHERE source_id = ?;"),
                                {ValeurSql(sourceId)});
}

// Gives the number of rows dated, or -1 after a failure, which is logged and not thrown, so the
// caller can go on without these dates. Rows that already have a date are left alone.
qint64 poserNouveauteBrute(TorvDb &db, const QString &table, qint64 sourceId)
{
    try {
        // The name is joined to the SQL below, hence the test. This throw is caught in the same
        // function, so a wrong table also ends as a log line and -1.
        if (table != u"vod" && table != u"series")
            throw ErreurEtat(QStringLiteral("pas de date de nouveaute dans ") + table);
        // The rows to date are found by the novelty date's own index (the
        // unary plus keeps the planner off the source's index, which would
        // visit every row of the source while the import holds the lock).
        db.connexion().executer(QStringLiteral("UPDATE ") + table
                                    + QStringLiteral(" SET work_added_ts = added_ts WHERE +source_id = ? "
                                                     "AND work_added_ts IS NULL;"),
                                {ValeurSql(sourceId)});
        return db.connexion().changements();
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: date de nouveaute brute impossible sur ") + table + QStringLiteral(" (")
                    + texteDeLErreur(e) + QStringLiteral(")"));
        return -1;
    }
}

// Takes the earliest date twice: first for each flux, then for each oeuvre over the dates of its
// flux. If flux A has a row of 50 under oeuvre X and one of 30 under Y, A is worth 30, and X gets
// 30 as well through its row of A. A row without a date counts as `maintenant`. `dates` follows
// the order of `lignes`.
NouveauteDuRemplissage nouveauteDuRemplissage(const std::vector<LigneADater> &lignes, qint64 maintenant)
{
    const auto plusTot = [](QHash<QString, qint64> &dates, const QString &cle, qint64 date) {
        const auto it = dates.find(cle);
        if (it == dates.end())
            dates.insert(cle, date);
        else
            *it = std::min(*it, date);
    };
    QHash<QString, qint64> flux;
    flux.reserve(qsizetype(lignes.size()));
    for (const LigneADater &l : lignes)
        plusTot(flux, l.flux, l.ajout.value_or(maintenant));
    QHash<QString, qint64> oeuvres;
    oeuvres.reserve(qsizetype(lignes.size()));
    for (const LigneADater &l : lignes)
        plusTot(oeuvres, l.oeuvre, flux.value(l.flux));
    NouveauteDuRemplissage n;
    n.dates.reserve(lignes.size());
    for (const LigneADater &l : lignes)
        n.dates.push_back(oeuvres.value(l.oeuvre));
    // The order of a QHash changes from run to run. Sorting makes the result repeatable and lets
    // the insertions move forward through the table's unique key.
    const auto parCle = [](const QHash<QString, qint64> &dates) {
        std::vector<std::pair<QString, qint64>> v(dates.keyValueBegin(), dates.keyValueEnd());
        std::sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return v;
    };
    n.flux = parCle(flux);
    n.oeuvres = parCle(oeuvres);
    return n;
}

// Looks for both kinds of entry that ecrirePremieresVues stores: `type` itself for the flux, and
// `type` followed by ":oeuvre" for the oeuvres.
bool premieresVuesStockees(Connexion &c, qint64 sourceId, const QString &type)
{
    return c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM catalog_first_seen WHERE source_id = ?1 AND "
                                   "item_type IN (?2, ?2 || ':oeuvre'));"),
                    {sourceId, type})
               ->entier()
           != 0;
}

void ecrirePremieresVues(Connexion &c, qint64 sourceId, const QString &type, const NouveauteDuRemplissage &n,
                         RespirationVerrou &respiration)
{
    // A stored date can only move back: with 40 in the table, 30 replaces it and 50 changes
    // nothing. Writing the same list again therefore leaves the table as it was.
    Instruction ecriture = c.preparer(QStringLiteral(
        "INSERT INTO catalog_first_seen(source_id, item_type, flux_id, first_seen_ts) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(source_id, item_type, flux_id) DO UPDATE SET first_seen_ts = excluded.first_seen_ts "
        "WHERE excluded.first_seen_ts < catalog_first_seen.first_seen_ts;"));
    // Bound once for the source and the kind; the key and date for each.
    ecriture.lier(1, sourceId);
    sqlite3_stmt *stmt = ecriture.brut();
    const auto garder = [&](const QString &genre, const std::vector<std::pair<QString, qint64>> &vues) {
        ecriture.lier(2, genre);
        for (const auto &[cle, date] : vues) {
            const QByteArray octets = cle.toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, which are freed at the
            // end of each turn.
            sqlite3_bind_text64(stmt, 3, octets.constData(), sqlite3_uint64(octets.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
            sqlite3_bind_int64(stmt, 4, date);
            executerSansLigne(c.brut(), stmt, ecriture.sql());
            respiration.peutSouffler();
        }
    };
    garder(type, n.flux);
    garder(type + QStringLiteral(":oeuvre"), n.oeuvres);
}

// Each slice of the adoption goes through etapeDEcriture and has its own transaction, so this must
// be called with none open. With nothing adopted it neither writes nor logs.
void deplacerLesUsagersDesCles(Connexion &c, const PlanDAdoption &adoptees, TrousDuVerrou &trous)
{
    if (adoptees.vod.empty() && adoptees.series.empty())
        return;
    const Chrono chrono;
    qint64 plusLongue = 0;
    appliquerAdoptionParTranches(
        c, adoptees,
        [&](const std::function<void()> &tranche) {
            etapeDEcriture(c, trous, [&plusLongue](qint64 ms) { plusLongue = std::max(plusLongue, ms); }, tranche);
        },
        TrousDuVerrou::tenueViseeMs);
    torvJournal(QStringLiteral("import: regroupement ecrit avec les lignes - ") + QString::number(adoptees.vod.size())
                + QStringLiteral(" films et ") + QString::number(adoptees.series.size())
                + QStringLiteral(" series sans annee rattaches, leurs usagers suivis en ")
                + QString::number(chrono.ecouleMs()) + QStringLiteral(" ms - verrou tenu au plus ")
                + QString::number(plusLongue) + QStringLiteral(" ms"));
}

namespace {

// The search's covering indexes hold each row's folded names: built whole
// after a large fill, each would hold the lock for half a second and more.
// Kept through the fill instead, each row adds its entry within the fill's
// own short transactions.
bool gardeAuRemplissage(const QString &index)
{
    return index == u"idx_vod_fold" || index == u"idx_series_fold" || index == u"idx_live_fold";
}

} // namespace

IndexRetires retirerIndexAvantRemplissage(Connexion &c, const QStringList &tables)
{
    IndexRetires index;
    for (const QString &table : tables) {
        const QString nom = tableDuCatalogue(table);
        if (c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + nom + QStringLiteral(");"))->entier() != 0) {
            // One row from any source is enough to keep the table's indexes: rebuilding them would
            // mean sorting the rows already there too, and other readers still need them.
            index.toutesVides = false;
            continue;
        }
        // Indexes SQLite made for a constraint have no SQL of their own.
        const auto lignes = c.lire(QStringLiteral("SELECT i.name, i.sql FROM sqlite_schema i "
                                                  "JOIN pragma_index_list(?1) l ON l.name = i.name "
                                                  "WHERE i.type = 'index' AND i.tbl_name = ?1 AND i.sql IS NOT NULL "
                                                  "AND l.\"unique\" = 0 ORDER BY i.rowid;"),
                                   {ValeurSql(nom)});
        // The list is complete before the first DROP, so no query is reading the schema while it
        // changes. Unique indexes are not in it: they enforce a rule on the rows and must stay
        // during the fill.
        for (const LigneSql &l : lignes) {
            QString nomDIndex = l[0].texte();
            if (gardeAuRemplissage(nomDIndex))
                continue;
            // A double quote inside a quoted SQL name is written twice.
            nomDIndex.replace(u'"', QStringLiteral("\"\""));
            c.executer(QStringLiteral("DROP INDEX \"") + nomDIndex + QStringLiteral("\";"));
            index.sql.append(l[1].texte());
        }
    }
    return index;
}

// Runs the statements in the order the indexes were created. SQLite keeps their text without IF
// NOT EXISTS, so this fails on an index that is already back.
void reposerIndex(Connexion &c, const IndexRetires &index)
{
    for (const QString &sql : index.sql)
        c.executer(sql + u';');
}

// Opens no transaction: run it inside one, so that the mark of the fill, the dropped indexes and
// the list of their SQL are committed together. An index gone without its SQL in kv could not be
// rebuilt after an interruption.
RemplissageNeuf::RemplissageNeuf(Connexion &c, qint64 sourceId, const QStringList &tables) : sourceId_(sourceId)
{
    c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"),
               {TorvDb::kCleDuRemplissage, QString::number(sourceId)});
    index_ = retirerIndexAvantRemplissage(c, tables);
    if (!index_.sql.isEmpty())
        c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"),
                   {TorvDb::kCleDesIndexARebatir, index_.sql.join(u'\n')});
}

// Call it once the rows are committed, with no transaction open. Each index is built in a
// transaction of its own, which frees the lock between two builds. The two marks in kv go last, in
// one transaction, so an interruption before that leaves the list of indexes on disk.
void RemplissageNeuf::finir(Connexion &c, TrousDuVerrou &trous)
{
    const Chrono chrono;
    qint64 tenueMax = 0;
    QString plusLong;
    QString enCours;
    const auto surTenue = [&](qint64 ms) {
        // Compared with the old maximum, so the name is set before the maximum moves: holds of 30,
        // 50 and 40 ms keep the name of the second.
        if (ms > tenueMax)
            plusLong = enCours;
        tenueMax = std::max(tenueMax, ms);
    };
    // An index is built by sorting the table's keys. SQLite's sorter keeps
    // in memory as much as the page cache holds and sorts that alone, on the
    // writer's thread: with the writers' large cache, the keys of 200,000
    // rows make one run. A small cache during the builds cuts them into
    // runs of a couple of MiB that a few threads sort side by side while the
    // table is still read, shortening each hold of the lock.
    constexpr int kCacheDesTrisKio = 2048;
    const std::optional<ValeurSql> cache = c.valeur(QStringLiteral("PRAGMA cache_size;"));
    c.executer(QStringLiteral("PRAGMA threads = 4;"));
    c.executer(QStringLiteral("PRAGMA cache_size = -%1;").arg(kCacheDesTrisKio));
    // Its destructor puts the thread count and the cache size back even when a build throws. The
    // size returns with its own sign, hence its own unit; -2000, SQLite's usual default, serves
    // when none could be read.
    const struct SansFils {
        Connexion &c;
        qint64 cache;
        ~SansFils()
        {
            // An exception leaving a destructor would end the program, so a failed setting is let
            // go.
            try {
                c.executer(QStringLiteral("PRAGMA threads = 0;"));
                c.executer(QStringLiteral("PRAGMA cache_size = %1;").arg(cache));
            } catch (const std::exception &) {
            }
        }
    } sansFils{c, cache ? cache->entierOuRien().value_or(-2000) : -2000};
    for (const QString &sql : std::as_const(index_.sql)) {
        // "CREATE [UNIQUE] INDEX <name> ON ...": the name, for the log.
        const QStringList mots = sql.split(u' ', Qt::SkipEmptyParts);
        // In "CREATE INDEX idx_a ON t(x)", ON is word 3 and the name word 2. When no word is
        // exactly "ON", the index is 0 or less and the log goes without a name.
        const qsizetype on = mots.indexOf(QStringLiteral("ON"));
        enCours = on > 0 ? mots.at(on - 1) : QString();
        etapeDEcriture(c, trous, surTenue, [&] { c.executer(sql + u';'); });
    }
    // The step that follows builds no index; should it be the longest hold, the log names none.
    enCours.clear();
    etapeDEcriture(c, trous, surTenue, [&] {
        c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {TorvDb::kCleDesIndexARebatir});
        leverLeRemplissage(c, sourceId_);
    });
    // Set only after the last commit: when an earlier step throws, it stays false and abandonner
    // still puts the indexes back.
    fini_ = true;
    torvJournal(QStringLiteral("import: premier remplissage - ") + QString::number(index_.sql.size())
                + QStringLiteral(" index batis en ") + QString::number(chrono.ecouleMs())
                + QStringLiteral(" ms, verrou tenu au plus ") + QString::number(tenueMax) + QStringLiteral(" ms")
                + (plusLong.isEmpty() ? QString() : QStringLiteral(" (") + plusLong + u')'));
}

// For the way out of a failed fill, after its open transaction was rolled back, since this begins
// its own. The indexes come back all together or not at all. Only their list is removed from kv;
// the mark of the fill itself stays, as the fill did not finish.
void RemplissageNeuf::abandonner(Connexion &c) noexcept
{
    if (fini_)
        return;
    try {
        c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
        for (const QString &sql : std::as_const(index_.sql)) {
            // finir may have built some of the indexes before it failed, so "CREATE INDEX idx_a
            // ..." becomes "CREATE INDEX IF NOT EXISTS idx_a ..." and those are passed over. A
            // statement with another beginning runs unchanged.
            const QString prefixe = QStringLiteral("CREATE INDEX ");
            c.executer(sql.startsWith(prefixe)
                           ? QString(prefixe + QStringLiteral("IF NOT EXISTS ") + sql.mid(prefixe.size()) + u';')
                           : QString(sql + u';'));
        }
        c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {TorvDb::kCleDesIndexARebatir});
        c.executer(QStringLiteral("COMMIT;"));
    } catch (const std::exception &e) {
        // The next open builds them.
        torvJournal(QStringLiteral("import: index du premier remplissage NON rebatis (") + texteDeLErreur(e) + u')');
        // This fails in turn when BEGIN was the step that failed, or when SQLite has already
        // rolled back; there is then nothing left to undo.
        try {
            c.executer(QStringLiteral("ROLLBACK;"));
        } catch (...) {
        }
    }
}

} // namespace quelso
