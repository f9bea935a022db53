#pragma once
// The films of an Xtream import, written in place inside a long immediate
// transaction that gives the write lock back every so often. Films are
// compared with what the base holds by a fingerprint of the values the panel
// gives (the film table's columns that the panel fills), so an unchanged film
// costs no write.
#include "core/valeur_sql.h"
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/liste_json.h"
#include "data/import/memoire_des_entrees.h"
#include "data/naming.h"
#include "data/renormalize.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace quelso {

class Connexion;

// The film table's columns that a panel entry fills (name, clean_name,
// group_key, version_label, year, icon, cat_id, rating, added_ts, container,
// plot), in table order: the values compared and written for a film.
const std::vector<const ColonneDuCatalogue *> &colonnesDesFilms();

// A panel film with `stream_id` and `name`, and its values in the order of
// `colonnesDesFilms`.
struct FilmDuPanel {
    QString streamId;
    std::vector<ValeurSql> valeurs;

    // A value by its column's name; throws for a column the film has none of.
    const ValeurSql &valeur(QStringView colonne) const;
    ValeurSql &valeur(QStringView colonne);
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
    // Planned from the memory of the entries the last import wrote: the
    // stored rows read back and the entries cleaned (the others are known).
    bool parLaMemoire = false;
    qint64 relus = 0;
    qint64 nettoyes = 0;
    // By position in the panel's list: the entry's key, and the row written
    // from it (0 until an added film is written, -1 for an entry that is no
    // film).
    std::vector<CleDEntree> cles;
    std::vector<qint64> ids;
    // The columns written besides the values, as the file has them.
    ColonnesEcrites colonnes;
    // For a source with no stored film, each of `ajouts` cleaned ahead (the
    // dates need every work's key before the first row), and the novelty
    // date it goes in with, its work's earliest added date (empty otherwise).
    std::vector<NormalizedTitle> titres;
    std::vector<std::optional<qint64>> datesDOeuvre;
    // A new source's films in a catalogue of no other film are grouped before
    // they are written (`regroupes`): the yearless titles of `titres` that the
    // grouping pass would move onto the one dated work of their words carry
    // that work's key and year, and `adoptions` are those moves, for the
    // users of the yearless keys. With no first sight stored for the source,
    // the first sights of its streams and works go in with the rows too
    // (`nouveaute`), and every film takes its work's novelty date.
    bool regroupes = false;
    std::vector<AdoptionPrevue> adoptions;
    // By place in `titres`: the title was moved onto its dated work.
    std::vector<bool> adoptes;
    std::optional<NouveauteDuRemplissage> nouveaute;
};

// The film of a panel entry; nothing when `stream_id` or `name` is missing.
// `titre`, when given, is its name already cleaned.
std::optional<FilmDuPanel> filmDuPanel(const EntreeDuPanel &entree, const NormalizedTitle *titre = nullptr);
// The fingerprint of a film's values.
qint64 empreinteFilm(std::span<const ValeurSql> valeurs);

// Reads the source's films and plans against the panel's list; reads only.
// With the memory of the entries the last import wrote, only the rows of the
// entries it does not know are read back.
PlanFilms planifierFilmsXtream(Connexion &connexion, qint64 sourceId, const EntreesDuPanel &films,
                               std::optional<MemoireDesEntrees> memoire = {});

// Applies the plan inside the open immediate transaction; `films` is the list
// the plan was made from. Logs "import: films en place - ..." and returns the
// rows it wrote (updated, added and removed); the plan gets the ids of the
// films it added.
qint64 appliquerPlanFilms(Connexion &connexion, qint64 sourceId, PlanFilms &plan, const EntreesDuPanel &films,
                          RespirationVerrou &respiration);

// The entries of the list with the rows written from them, once the plan is
// applied: what the next import of the source takes back.
std::vector<EntreeEcrite> entreesEcrites(const PlanFilms &plan);

} // namespace quelso
