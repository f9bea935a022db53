#pragma once
// The comfort passes that bring the derived data up to date once an import
// has written its rows, so that the interface finds everything ready:
// yearless titles joined to their dated works, the folded search and saga
// columns, the first-seen dates behind the rails of new titles, the works
// projection and its cross tables, and the durable memory of the home rails.
// Each pass writes in short transactions of its own, the write lock left free
// between them; a pass that fails is logged and listed under the key
// "import_confort_ko" and never fails the import.
#include "core/trous_du_verrou.h"
#include "core/valeur_sql.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace quelso {

class Connexion;
class TorvDb;
class Etape;

// Runs every pass for the source on the worker's connection with the import's
// breather; reports "confort" stages through the tracker.
using PassesDeConfort = std::function<void(TorvDb &, Etape &, qint64 sourceId, TrousDuVerrou &)>;

// How long the passes wait for a busy write lock, and before their one retry.
struct ReglagesConfort {
    int attenteVerrouMs = 10000; // the connection's busy time-out during the passes
    int attenteHorsConfortMs = 5000; // put back afterwards
    qint64 pauseAvantReessaiMs = 250;
    // Passes whose inputs have not moved since the last complete run are
    // skipped; false runs every pass.
    bool sauterLesInchangees = true;
};

// The six passes, in order, with these waits.
void passesDeConfortApresImport(TorvDb &db, Etape &etape, qint64 sourceId, TrousDuVerrou &trous,
                                const ReglagesConfort &reglages = {});
// The passes with other waits (tests hold the lock for less than 10 s).
PassesDeConfort passesDeConfortAvec(ReglagesConfort reglages);

// Runs `appliquer` in an immediate transaction of its own after a lock hole;
// on a busy or locked database retries once after the pause. True when it
// committed. Never throws.
bool passeDeConfort(Connexion &connexion, const QString &libelle, const std::function<void(Connexion &)> &appliquer,
                    TrousDuVerrou &trous, const ReglagesConfort &reglages = {});

// The folded search and saga columns: what differs from the expression, all
// sources together, read outside any transaction.
struct NomReplie {
    QString table;
    QString colonne;
    bool presente = false; // the table has the column
    std::vector<std::pair<qint64, ValeurSql>> lignes; // rowid, value
};
std::vector<NomReplie> planifierNomReplie(Connexion &connexion);
// Inside the pass's transaction: adds a missing column, writes the values.
// With a breather, the transaction is committed and opened again each time
// it has held the lock the breather's aim.
void appliquerNomReplie(Connexion &connexion, const std::vector<NomReplie> &plan, TrousDuVerrou *trous = nullptr);

// First-seen memory and `work_added_ts` of the source's films and series;
// `surTenue` receives the hold time of each write transaction.
// The tables of `datees` ("vod", "series") are left out: their writer dated
// them with their rows.
void rafraichirNouveauteParEtapes(Connexion &connexion, qint64 sourceId, TrousDuVerrou &trous,
                                  const std::function<void(qint64 ms)> &surTenue, const QSet<QString> &datees = {});

// What the passes read, kind by kind ("chaines", "films", "series",
// "categories", "premiere_vue", "tmdb", "reglages"): the row count and a
// SHA-1 of every value of every row in key order. A kind that cannot be read
// has no sum and never equals anything.
struct EmpreinteDeGenre {
    qint64 lignes = 0;
    QByteArray somme;
    bool operator==(const EmpreinteDeGenre &autre) const
    {
        return !somme.isEmpty() && lignes == autre.lignes && somme == autre.somme;
    }
};
using EmpreintesDuCatalogue = std::map<QString, EmpreinteDeGenre>;
EmpreintesDuCatalogue empreintesDuCatalogue(Connexion &connexion);

// Before an import's first write: notes the sums of the small kinds
// ("categories", "reglages"), for the passes that follow on this thread to
// compare with what the import leaves, and marks the passes owed under
// "import_confort_du" until they end. Notes nothing while passes are owed from
// an earlier import or failed last time. Never throws.
void noterCatalogueAvantImport(Connexion &connexion, qint64 sourceId);

// After noterCatalogueAvantImport, on the same thread: the rows the import's
// own writer changed in one large kind ("chaines", "films", "series"; a
// negative count when it cannot tell). The passes take a kind as moved when
// its count is not zero or was never noted; "premiere_vue" is written by the
// passes alone, and the TMDB notes the projection shows are checked against
// the cache before it is put back in service.
void noterEcrituresDuCatalogue(const QString &genre, qint64 lignes);
// After noterCatalogueAvantImport, on the same thread: the film and series
// tables were empty before the import and its writers wrote the search and
// saga columns with every row they wrote, as the search pass works them out:
// that pass has no row to look at.
void noterColonnesDeRechercheEcrites();
// After noterCatalogueAvantImport, on the same thread: the writer of `table`
// ("vod", "series") grouped its rows before writing them, as the yearless
// grouping pass would group them, and moved the users of the keys it grouped.
void noterRegroupementEcrit(const QString &table);
// After noterCatalogueAvantImport, on the same thread: the writer of `table`
// wrote the source's first sights and novelty dates with its rows, as the
// novelty pass would write them.
void noterNouveauteEcrite(const QString &table);

// Moves yearless works onto their one dated work, in short transactions of
// whole works (see appliquerAdoptionParTranches); false on failure, logged.
bool passeRegroupement(Connexion &connexion, TrousDuVerrou &trous, const ReglagesConfort &reglages = {});
bool passeProjection(Connexion &connexion, TrousDuVerrou &trous);
bool passeCroisements(Connexion &connexion, TrousDuVerrou &trous);
bool passeMemoireRangees(TorvDb &db);

// "pref.french_only" holds "true" or "1".
bool drapeauKv(Connexion &connexion);
// The profile stored under "active_profile" is a kids profile.
bool profilActifEstEnfant(Connexion &connexion);

} // namespace quelso
