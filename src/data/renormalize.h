#pragma once
// Re-cleaning the stored titles when the title rules change. The clean name,
// group key, version label and year of every film and series row are derived
// from the provider's raw title; group keys also key favourites, the metadata
// cache, people, the series of episode progress and remembered languages.
// When the rules' version goes up, one pass recomputes the derivations and
// moves everything keyed by a moved group key, in one transaction, and
// records the version reached in the key-value entry "naming_version".
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

class Connexion;

// The version of the title rules; the stored derivations are brought up to it.
// Any change to what the title rules return raises it by one.
inline constexpr int kVersionDeNommage = 11;

// Called inside the pass's transaction right before the version is written
// (tests: a failure there, or a transaction ended there, is what a full disk
// would do).
using AvantInscription = std::function<void(Connexion &)>;

// Runs the pass on a one-shot worker with its own connection to the file at
// `cheminBase` when its stored version is below kVersionDeNommage; the future
// fails with the pass's failure.
QFuture<void> renormalizeCatalogIfNeeded(const QString &cheminBase, AvantInscription avantInscription = {});
// The same pass on the calling thread.
void renormaliserLeCatalogue(const QString &cheminBase, const AvantInscription &avantInscription = {});

// A yearless work that a dated work of the same words adopts.
struct AdoptionPrevue {
    QString sansAnnee;
    QString datee;
    qint64 annee = 0;
};
// Per table, "vod" then "series".
struct PlanDAdoption {
    std::vector<AdoptionPrevue> vod;
    std::vector<AdoptionPrevue> series;
};

// The words of a dated group key ("<words> <year>", a year of 1900 to 2099)
// as the adoption reads them: the yearless key it may adopt. Nothing for any
// other key.
std::optional<QString> motsDeLaCleDatee(const QString &groupKey);

// The yearless grouping of rows given one by one: the yearless group keys
// whose words have exactly one dated work among the rows, in the order of the
// keys as SQLite sorts them.
class AdoptionsDesLignes {
public:
    void noter(const QString &groupKey, std::optional<qint64> annee);
    std::vector<AdoptionPrevue> adoptions() const;

private:
    QHash<QString, QSet<qint64>> annees_;
    QSet<QString> sansAnnee_;
};

// The yearless group keys whose words have exactly one dated work. Only reads.
PlanDAdoption planifierAdoption(Connexion &connexion);
// Moves the planned keys onto their dated work, with every user of the key;
// inside the caller's transaction.
void appliquerAdoption(Connexion &connexion, const PlanDAdoption &plan);
// The same in slices: `transaction` runs each slice in a write transaction
// of its own, and a slice ends at the first whole key past `tenueViseeMs` of
// work, so that a reader between two slices sees every work either where it
// was or wholly moved. A slice that fails leaves the keys of the slices
// before it moved: the next pass plans only what is left.
void appliquerAdoptionParTranches(Connexion &connexion, const PlanDAdoption &plan,
                                  const std::function<void(const std::function<void()> &)> &transaction,
                                  qint64 tenueViseeMs);
void adoptYearlessGroups(Connexion &connexion);

// A row an earlier adoption moved onto a dated work that is no longer the
// only one of its words: it goes back under its yearless key.
struct RetourPrevu {
    qint64 id = 0;
    QString sansAnnee;
};
// The grouping of the works an import of one source touched.
struct RegroupementDesMots {
    PlanDAdoption adoptions;
    std::vector<RetourPrevu> retoursVod;
    std::vector<RetourPrevu> retoursSeries;
    bool vide() const
    {
        return adoptions.vod.empty() && adoptions.series.empty() && retoursVod.empty() && retoursSeries.empty();
    }
};
// The words of group keys: a yearless key is its own words, a dated one
// ("<words> <year>") gives its words too.
QSet<QString> motsDesCles(const QSet<QString> &cles);
// Plans, for the words of films (`motsVod`) and series (`motsSeries`) only,
// what a whole plan would give once the import of `sourceId` is written:
// the yearless keys of those words with exactly one dated work are adopted
// (rows of any source, as `planifierAdoption`), and the source's rows that
// an earlier adoption moved onto a work that is no longer the only dated one
// of their words go back (the import of another source leaves its rows to
// that source's next import). Only reads; the titles of the source's dated
// rows of those words are cleaned again to tell an adopted row.
RegroupementDesMots planifierRegroupementDesMots(Connexion &connexion, qint64 sourceId, const QSet<QString> &motsVod,
                                                 const QSet<QString> &motsSeries);
// The returns first, then the adoptions, in slices as
// `appliquerAdoptionParTranches`.
void appliquerRegroupementDesMots(Connexion &connexion, const RegroupementDesMots &plan,
                                  const std::function<void(const std::function<void()> &)> &transaction,
                                  qint64 tenueViseeMs);

} // namespace quelso
