#pragma once
// The series of an Xtream import, written in place inside a long immediate
// transaction that gives the write lock back every so often. Series are
// upserted on their panel identifier, so that the episodes already loaded
// under a series survive a refresh; an unchanged series costs no write;
// series the panel no longer lists go at the end, under the deletion guard.
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/liste_json.h"
#include "data/import/memoire_des_entrees.h"
#include "data/renormalize.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

class Connexion;
class TorvDb;

// The novelty of a new source's series worked out before they are written,
// as the novelty pass works it out from the written rows of a source with no
// first sight stored: one row per series identifier, holding the values of
// its last entry (the upsert leaves them); a stream is first seen at its
// added date (at `maintenant` without one), a work at the earliest first
// sight of its series, and each row takes its work's date (its own added
// date without a work). The titles are cleaned beforehand, and `adoptions`
// are those the writer is given.
struct NouveauteDesSeries {
    QHash<QString, std::optional<qint64>> dates; // by series identifier
    NouveauteDuRemplissage premieresVues;        // its `dates` unused
    // Set by the writer once the rows went in with these dates and the first
    // sights were kept (not when the file has no novelty column or the
    // series could not be upserted).
    bool ecrite = false;
};
NouveauteDesSeries nouveauteDesSeriesNeuves(const EntreesDuPanel &series, const std::vector<AdoptionPrevue> &adoptions,
                                            qint64 maintenant);

// Writes the panel's series inside the open immediate transaction: upserts on
// the series identifier when `enPlace` (unique index present), else plain
// inserts into a cleared list; then removes the series no longer listed when
// the deletion guard agrees. Returns the rows it wrote (inserted, changed and
// removed; an unchanged series costs no write). With the memory of the
// entries the last import wrote, the series of the entries it knows are
// neither cleaned nor compared. `ecrites`, when given, receives the entries
// with the rows written from them (written in place only).
// With `adoptions`, a series whose cleaned title has no year and whose key
// one of them names is written under its dated work's key and year. With
// `nouveaute`, each series upserted goes in with its novelty date, and the
// first sights are kept (`nouveaute->ecrite`).
qint64 ecrireSeriesXtreamEnRespirant(TorvDb &db, qint64 sourceId, const EntreesDuPanel &series, bool enPlace,
                                     RespirationVerrou &respiration, const std::function<void()> &surConfirmation,
                                     std::optional<MemoireDesEntrees> memoire = {},
                                     std::vector<EntreeEcrite> *ecrites = nullptr,
                                     const std::vector<AdoptionPrevue> &adoptions = {},
                                     NouveauteDesSeries *nouveaute = nullptr);

// An upsert that meets its row still draws a number from the series table's
// sequence: `nombre` series left as they are draw theirs here, so that the
// numbers of later series are the same as if each had been upserted.
void avancerLaSequenceDesSeries(Connexion &connexion, qint64 nombre);
// Cleans the series names of a list into this process's memory of cleaned
// titles, outside the write lock: the writer then finds them there. Those of
// the entries `memoire` knows are not needed.
void nettoyerLesTitresDesSeries(const EntreesDuPanel &series, const MemoireDesEntrees *memoire = nullptr);
// The yearless grouping of a list's series as the grouping pass would plan it
// from a series table holding them alone; their titles cleaned beforehand.
std::vector<AdoptionPrevue> adoptionsDesSeries(const EntreesDuPanel &series);
// The series of a list that the writer upserts (those with an identifier and
// a name), each drawing one number.
qint64 seriesEcrivables(const EntreesDuPanel &series);

} // namespace quelso
