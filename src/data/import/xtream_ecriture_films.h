#pragma once
// Films and series of an Xtream import, written in place inside long
// immediate transactions that give the write lock back every so often.
// Films are compared with what the base holds by a fingerprint of their
// fields, so an unchanged film costs no write; series are upserted on their
// panel identifier, so the episodes already loaded under a series survive a
// refresh; series the panel no longer lists go at the end, under the
// deletion guard.
#include "core/horloge.h"
#include "core/valeur_sql.h"
#include "data/import/liste_json.h"
#include "data/import/passes_de_confort.h"
#include "data/naming.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quelso {

class Connexion;
class Instruction;
class TorvDb;
namespace projection_interne {
class PointsDeControleDiffere;
}

// The values compared and written for a film, in column order: name,
// clean_name, group_key, version_label, year, icon, cat_id, rating, added_ts,
// container, plot.
using ValeursFilm = std::array<ValeurSql, 11>;

// A panel film with `stream_id` and `name`, and its values.
struct FilmDuPanel {
    QString streamId;
    ValeursFilm valeurs;
};

// What a film list changes in the base. Films to write are kept as positions
// in the panel's list, so that a plan of 200,000 films holds no copy of them.
struct PlanFilms {
    struct MiseAJour {
        qint64 id;
        qsizetype position;
    };
    std::vector<MiseAJour> miseAJour;   // stored films whose fingerprint changed
    std::vector<qsizetype> ajouts;      // panel films not in the base
    std::vector<qint64> retraits;       // stored films the panel no longer lists, ascending
    qint64 inchanges = 0;
    qint64 adoptionsGardees = 0;        // of `inchanges`: kept on the dated work an earlier import moved them to
    qint64 planMs = 0;                  // reading and planning, outside the lock
    bool nameFold = false;              // `vod` has `name_fold`
    bool sagaKey = false;               // `vod` has `saga_key`
    bool workAddedTs = false;           // `vod` has `work_added_ts`
    // For a source with no stored film, each of `ajouts` cleaned ahead (the
    // dates need every work's key before the first row), and the novelty
    // date it goes in with, its work's earliest added date (empty otherwise).
    std::vector<NormalizedTitle> titres;
    std::vector<std::optional<qint64>> datesDOeuvre;
};

// The film of a panel entry; nothing when `stream_id` or `name` is missing.
// `titre`, when given, is its name already cleaned.
std::optional<FilmDuPanel> filmDuPanel(const EntreeDuPanel &entree, const NormalizedTitle *titre = nullptr);
// A 64-bit FNV-1a walk over the values' types and contents.
qint64 empreinteFilm(const ValeursFilm &valeurs);
// The same walk over any values about to be bound.
qint64 empreinteDesValeurs(std::span<const ValeurSql> valeurs);
// The same walk over `nombre` columns of the statement's current row from
// column `premiere` on, read from the statement's own bytes: a stored row and
// the values it was written from give the same fingerprint.
qint64 empreinteLue(const Instruction &lecture, int premiere, int nombre = int(std::tuple_size_v<ValeursFilm>));
// `rating_5based`, else `rating` / 2, else nothing.
std::optional<double> rating5(const EntreeDuPanel &entree);

// Reads the source's films and plans against the panel's list; reads only.
PlanFilms planifierFilmsXtream(Connexion &connexion, qint64 sourceId, const EntreesDuPanel &films);

// The lock breather of one long immediate transaction: every 16 rows, when
// the lock has been held 40 ms or more, commits, lets the import's breather
// leave a hole when one is owed, and opens a new immediate transaction. The
// rows between two looks at the clock are few, so that a slow machine does not
// stretch a hold far past 40 ms.
class RespirationVerrou {
public:
    static constexpr int kLignesParControle = 16;
    static constexpr qint64 kTenueAvantRespirationMs = 40;

    // Starts timing the hold: call right after the transaction was opened.
    // While it lives, checkpoints of the log wait for a breath, outside the
    // holds.
    RespirationVerrou(Connexion &connexion, TrousDeLImport &trous);
    ~RespirationVerrou();

    // One row written.
    void peutSouffler();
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
    TrousDeLImport &trous_;
    int respirations_ = 0;
    qint64 tenueMaxMs_ = 0;
    std::unique_ptr<projection_interne::PointsDeControleDiffere> points_;
};

// Applies the plan inside the open immediate transaction; `films` is the list
// the plan was made from. Logs "import: films en place - ..." and returns the
// rows it wrote (updated, added and removed).
qint64 appliquerPlanFilms(Connexion &connexion, qint64 sourceId, const PlanFilms &plan,
                        const EntreesDuPanel &films, RespirationVerrou &respiration);

// Writes the panel's series inside the open immediate transaction: upserts on
// the series identifier when `enPlace` (unique index present), else plain
// inserts into a cleared list; then removes the series no longer listed when
// the deletion guard agrees. Returns the rows it wrote (inserted, changed and
// removed; an unchanged series costs no write).
qint64 ecrireSeriesXtreamEnRespirant(TorvDb &db, qint64 sourceId, const EntreesDuPanel &series, bool enPlace,
                                   RespirationVerrou &respiration, const std::function<void()> &surConfirmation);

// An upsert that meets its row still draws a number from the series table's
// sequence: `nombre` series left as they are draw theirs here, so that the
// numbers of later series are the same as if each had been upserted.
void avancerLaSequenceDesSeries(Connexion &connexion, qint64 nombre);
// Cleans the series names of a list into this process's memory of cleaned
// titles, outside the write lock: the writer then finds them there.
void nettoyerLesTitresDesSeries(const EntreesDuPanel &series);
// The series of a list that the writer upserts (those with an identifier and
// a name), each drawing one number.
qint64 seriesEcrivables(const EntreesDuPanel &series);

} // namespace quelso
