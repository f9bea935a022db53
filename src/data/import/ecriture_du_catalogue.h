#pragma once
// What every writer of the catalogue's rows shares: the rows as the column
// tables give them (core/colonnes_du_catalogue.h), their fingerprints, the
// batched inserts, the long transactions paced by the import's breather, the
// first write of a new source out of the readers' sight, and the digest that
// lets the next import of a source recognise the same answer. The writers of
// each kind (Xtream films, Xtream series, the playlist) build on these and on
// nothing of one another.
#include "core/colonnes_du_catalogue.h"
#include "core/horloge.h"
#include "core/trous_du_verrou.h"
#include "core/valeur_sql.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quelso {

class Connexion;
class Instruction;
class TorvDb;
struct PlanDAdoption;
namespace projection_interne {
class PointsDeControleDiffere;
}

// ---- Rows -----------------------------------------------------------------

// Which import fills a table's columns: a panel's or a playlist's reading
// of each column (`LectureXtream`, `LectureListe`).
enum class Lecteur { xtream, liste };

// The columns of a table that one import writes, each list in table order.
struct ColonnesEcrites {
    // The values of the provider's entry it reads: compared with the stored
    // row and written.
    std::vector<const ColonneDuCatalogue *> valeurs;
    // The derived columns the file has, written with the row.
    std::vector<const ColonneDuCatalogue *> derivees;
    // The file has the novelty column.
    bool nouveaute = false;

    QStringList nomsDesValeurs() const;
    QStringList nomsDesDerivees() const;
    // The place of a column among `valeurs`; -1 when it is not one.
    int place(QStringView nom) const;
};
ColonnesEcrites colonnesEcrites(Connexion &connexion, const TableDuCatalogue &table, Lecteur lecteur);

// The file's table has every derived column of its list.
bool toutesLesDerivees(Connexion &connexion, const TableDuCatalogue &table);

// The derived values of a row from its title and display name, in the order
// of `colonnes.derivees`, appended.
void ajouterDerivees(const ColonnesEcrites &colonnes, const QString &nom, const QString &nomPropre,
                     std::vector<ValeurSql> &valeurs);

// ---- Fingerprints ---------------------------------------------------------

// Feeds `melanger` the length of the bytes, then their words, eight bytes a
// step (the last one padded with zeros): the walk of the fingerprints and of
// the entries' keys.
template <class Melange>
void parMots(const char *octets, qsizetype taille, Melange &&melanger)
{
    melanger(quint64(taille));
    for (; taille >= 8; octets += 8, taille -= 8) {
        quint64 mot;
        std::memcpy(&mot, octets, 8);
        melanger(mot);
    }
    if (taille > 0) {
        quint64 mot = 0;
        std::memcpy(&mot, octets, std::size_t(taille));
        melanger(mot);
    }
}

// A 64-bit walk over values' types and contents: equal values give equal
// fingerprints, an integer and a real of the same value the same one, a text
// of digits another.
qint64 empreinteDesValeurs(std::span<const ValeurSql> valeurs);
// The same walk over `nombre` columns of the statement's current row from
// column `premiere` on, read from the statement's own bytes: a stored row
// and the values it was written from give the same fingerprint.
qint64 empreinteLue(const Instruction &lecture, int premiere, int nombre);

// What lets the next import of a source recognise the same answer without
// reading it: a digest of the answer's bytes, of the stored title labels and
// rules, and of `forme` (the writer's kind and the version of the rows it
// writes), kept per source in `kv` ("memo.import.<id>") by the last import
// that ended whole. Any write in place elsewhere in the catalogue drops it
// (`MemoireCatalogue::marquerEcritureEnPlace`), as does deleting the source.
QString empreinteDeLImport(Connexion &connexion, QByteArrayView empreinteDeLaReponse, QByteArrayView forme);
// True when the last import of the source ended whole on the same digest, no
// comfort pass is owed and the source still has rows: its rows are what this
// import would write.
bool dejaEcrites(Connexion &connexion, qint64 sourceId, const QString &empreinte);
// After the comfort passes: keeps the digest, unless a pass is owed.
void garderLEmpreinte(Connexion &connexion, qint64 sourceId, QByteArrayView empreinteDeLaReponse, QByteArrayView forme);
// Before an import writes: its rows are no longer those of the kept digest.
void oublierLEmpreinte(Connexion &connexion, qint64 sourceId);

// ---- Batches --------------------------------------------------------------

// Inserts rows made one at a time with as many rows per statement as
// SQLite's 999 parameters allow: `remplir(ligne, valeurs)` appends the
// `colonnes` values of row `ligne` (0 to `lignes` - 1). Only one statement's
// values are held at once. `apres`, when given, runs after each statement (a
// writer that breathes between them). `prefixe` is the statement up to
// " VALUES".
void insererParLots(Connexion &connexion, const QString &prefixe, int colonnes, std::size_t lignes,
                    const std::function<void(std::size_t ligne, std::vector<ValeurSql> &valeurs)> &remplir,
                    const std::function<void()> &apres = {});
// The same for rows already flattened in `valeurs`.
void insererEnTempParLots(Connexion &connexion, const QString &prefixe, int colonnes,
                          const std::vector<ValeurSql> &valeurs);

// ---- Transactions ---------------------------------------------------------

// Opens an immediate transaction: the write lock is taken at once.
void ouvrirEcritureImport(TorvDb &db);
// Rolls back; a rollback that fails is only logged ("import: annulation sans effet").
void annulerImportSansMasquer(TorvDb &db);

// Gives the import connection a page cache of 32 MiB: the catalogue writes
// walk a dozen indexes of tables that may hold 200,000 rows, and with
// SQLite's default 2 MiB every insert would reread index pages from the file.
void agrandirCacheDEcriture(TorvDb &db);
// Gives it a page cache of 4 MiB, for a bulk fill of tables whose indexes
// are built afterwards.
void reduireCacheDeRemplissage(TorvDb &db);

// One long immediate transaction of a writer, given back to other writers by
// the breather's rule: every 16 rows, once the lock has been held
// `TrousDuVerrou::tenueViseeMs`, it commits, lets the breather pause when
// another writer waits, and opens a new immediate transaction. The rows
// between two looks at the clock are few, so that a slow machine does not
// stretch a hold far past the aim.
class RespirationVerrou {
public:
    static constexpr int kLignesParControle = 16;

    // Starts timing the hold: call right after the transaction was opened.
    // While it lives, checkpoints of the log wait for a breath, outside the
    // holds.
    RespirationVerrou(Connexion &connexion, TrousDuVerrou &trous);
    ~RespirationVerrou();

    // One row written.
    void peutSouffler();
    // Commits what was written so far and opens a new immediate transaction,
    // counted as a breath: a long statement that follows holds the lock on
    // its own, not on top of the rows before it.
    void souffler();
    // Commits, runs `attente` with the lock free, and opens a new immediate
    // transaction: a writer that must wait for its next rows never waits
    // holding the lock. Counted as a breath.
    void attendreHorsDuVerrou(const std::function<void()> &attente);
    // Commits and logs the step's hold figures.
    void valider(const QString &etape);
    // The longest hold so far, the current one included.
    qint64 tenuAuPlusMs() const;
    int respirations() const { return respirations_; }

private:
    Connexion &connexion_;
    Chrono tenue_;
    int lignes_ = 0;
    TrousDuVerrou &trous_;
    int respirations_ = 0;
    qint64 tenueMaxMs_ = 0;
    std::unique_ptr<projection_interne::PointsDeControleDiffere> points_;
};

// One immediate transaction of a long writer, timed (`surTenue` gets its
// hold), followed by the breather's pause when one is owed. Rolled back when
// `ecrire` throws.
void etapeDEcriture(Connexion &c, TrousDuVerrou &trous, const std::function<void(qint64)> &surTenue,
                    const std::function<void()> &ecrire);
// Writes `n` rows, `ecrire(i)` the i-th, in as many transactions of
// `etapeDEcriture` as the breather's hold aim asks for.
void ecrireParTranches(Connexion &c, TrousDuVerrou &trous, const std::function<void(qint64)> &surTenue,
                       std::size_t n, const std::function<void(std::size_t)> &ecrire);

// ---- A source's rows ------------------------------------------------------

// Table names go into SQL text: only the catalogue's own are taken
// ("categories", "live_channels", "vod", "series", "episodes"); any other
// throws.
const QString &tableDuCatalogue(const QString &table);

// Whether the source has no row in any catalogue table.
bool sourceSansLignes(Connexion &c, qint64 sourceId);
// Lifts the mark of a source's first write, when it names that source.
void leverLeRemplissage(Connexion &c, qint64 sourceId);
// The table has every one of `colonnes`.
bool aLesColonnes(Connexion &c, const QString &table, std::initializer_list<const char16_t *> colonnes);

// Turns the works projection off, then deletes the source's rows of the
// chosen tables (episodes go with their series).
void clearCatalog(TorvDb &db, qint64 sourceId, bool effacerChaines = false, bool effacerFilms = false,
                  bool effacerSeries = true);

// In "vod" or "series", gives the source's rows without a novelty date their
// added date. Returns the rows dated; a failure is logged and swallowed (-1).
qint64 poserNouveauteBrute(TorvDb &db, const QString &table, qint64 sourceId);

// A row not yet written as its novelty date reads it: its stream, its work's
// group key (once grouped), its added date.
struct LigneADater {
    QString flux;
    QString oeuvre;
    std::optional<qint64> ajout;
};
// The novelty of a new source's rows worked out before they are written, as
// the novelty pass works it out from the written rows of a source with no
// first sight stored: a stream is first seen at its earliest added date (at
// `maintenant` without one), a work at the earliest first sight of its
// streams, and each row takes its work's. Written with the rows, they leave
// the pass nothing to do for that table.
struct NouveauteDuRemplissage {
    std::vector<qint64> dates; // by row
    // The first sights to keep, each by key.
    std::vector<std::pair<QString, qint64>> flux;
    std::vector<std::pair<QString, qint64>> oeuvres;
};
NouveauteDuRemplissage nouveauteDuRemplissage(const std::vector<LigneADater> &lignes, qint64 maintenant);
// Whether the source has first sights stored for the streams or works of
// `type` ("vod", "series").
bool premieresVuesStockees(Connexion &connexion, qint64 sourceId, const QString &type);
// Keeps the first sights of `nouveaute` under `type` (its streams) and
// "<type>:oeuvre" (its works), inside the open immediate transaction.
void ecrirePremieresVues(Connexion &connexion, qint64 sourceId, const QString &type,
                         const NouveauteDuRemplissage &nouveaute, RespirationVerrou &respiration);
// The users of the yearless keys that writers grouped before writing their
// rows (favourites, progress, metadata, people), moved as the grouping pass
// moves them, in short transactions; the rows are already under their dated
// work. Logs what was grouped.
void deplacerLesUsagersDesCles(Connexion &connexion, const PlanDAdoption &adoptees, TrousDuVerrou &trous);

// The secondary indexes of `tables` that are empty inside the open
// transaction, dropped so that a bulk fill writes only the tables; their SQL
// goes back to `reposerIndex` once the rows are in. Unique indexes stay (they
// check the rows as they come), as do the search's covering indexes (too wide
// to build whole in one short hold of the lock); a table that holds rows
// keeps its indexes. A rollback puts the dropped indexes back by itself.
struct IndexRetires {
    QStringList sql;
    bool toutesVides = true; // every table given was empty
};
IndexRetires retirerIndexAvantRemplissage(Connexion &c, const QStringList &tables);
// Builds again, from their own SQL, the indexes dropped by
// `retirerIndexAvantRemplissage`: the schema ends as it was.
void reposerIndex(Connexion &c, const IndexRetires &index);

// The first write of a source that has no rows yet. Made inside the open
// transaction, before the source's first row: it marks the source as being
// written (readers leave it out, `TorvDb::kCleDuRemplissage`) and drops the
// secondary indexes of those of `tables` that are empty, their SQL kept in
// the same transaction (`TorvDb::kCleDesIndexARebatir`) for the next open
// should the program die before `finir`. The rows then go in by short
// transactions: no reader meets half of the source, and no index is kept up
// row by row.
class RemplissageNeuf {
public:
    RemplissageNeuf(Connexion &c, qint64 sourceId, const QStringList &tables);

    // Outside any transaction, once every row of the source is in: builds
    // the dropped indexes, one transaction each with the breather's pause
    // owed between them, and lifts the mark with the last one.
    void finir(Connexion &c, TrousDuVerrou &trous);
    // After a failure, outside any transaction: the indexes are built again
    // at once; the mark stays, so that what was written of the source stays
    // out of sight until an import of it ends whole.
    void abandonner(Connexion &c) noexcept;

    int indexRetires() const { return int(index_.sql.size()); }
    // Every table given was empty.
    bool toutesVides() const { return index_.toutesVides; }

private:
    qint64 sourceId_;
    IndexRetires index_;
    bool fini_ = false;
};

} // namespace quelso
