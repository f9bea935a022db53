#pragma once
// The orders the catalogue pages apply in memory: by added time, by panel
// rating, by title, and the Bayesian order (TMDB rating weighted by its vote
// count against the kind's mean and vote floor), plus the test that tells
// whether the repository's Bayesian order really ranks a first answer.
#include "data/demandes/demandes_pages.h"
#include "features/browse/parcours_types.h"

#include <vector>

namespace quelso {

// `addedTs` descending, an absent value counting as 0.
bool parDateDAjout(const BrowseItem &a, const BrowseItem &b);
// `rating` descending (absent: 0), ties by added time descending.
bool parNote(const BrowseItem &a, const BrowseItem &b);

// By lower-cased title, ascending in character-code order.
void trierParTitre(std::vector<BrowseItem> &items);
void trierParDateDAjout(std::vector<BrowseItem> &items);
void trierParNote(std::vector<BrowseItem> &items);

// Orders by Bayesian score with the notes answer; without an answer or its
// parameters, by rating.
void ordonnerParScore(std::vector<BrowseItem> &items, const std::optional<NotesBayesiennes> &notes);

// Whether a first "BAYES DESC" answer really ranks: with 40 or more positive
// ratings (in answer order), the first quarter's mean must exceed the last
// quarter's by 0.5 or more.
bool classeVraiment(const std::vector<BrowseItem> &items);

} // namespace quelso
