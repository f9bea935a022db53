/*
 * Puts vectors of catalogue items in order, in place, and tests an order already received. Every
 * sort here is stable, so items equal on all criteria keep the order they came in. The score order
 * falls back on the rating comparator, which falls back on the added time, so a change to one
 * comparator reaches the orders built on it.
 */
#include "features/browse/classement_parcours.h"

#include <QHash>

#include <algorithm>

namespace quelso {

bool parDateDAjout(const BrowseItem &a, const BrowseItem &b) { return a.addedTs.value_or(0) > b.addedTs.value_or(0); }

bool parNote(const BrowseItem &a, const BrowseItem &b)
{
    const double na = a.rating.value_or(0);
    const double nb = b.rating.value_or(0);
    if (na != nb)
        return na > nb;
    return parDateDAjout(a, b);
}

void trierParTitre(std::vector<BrowseItem> &items)
{
    // Each title is lower-cased once here rather than at each comparison; the items are moved out
    // beside their keys, then moved back in sorted order.
    std::vector<std::pair<QString, BrowseItem>> cles;
    cles.reserve(items.size());
    for (BrowseItem &i : items)
        cles.emplace_back(i.title.toLower(), std::move(i));
    std::stable_sort(cles.begin(), cles.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < cles.size(); ++i)
        items[i] = std::move(cles[i].second);
}

void trierParDateDAjout(std::vector<BrowseItem> &items) { std::stable_sort(items.begin(), items.end(), parDateDAjout); }

void trierParNote(std::vector<BrowseItem> &items) { std::stable_sort(items.begin(), items.end(), parNote); }

void ordonnerParScore(std::vector<BrowseItem> &items, const std::optional<NotesBayesiennes> &notes)
{
    if (!notes || !notes->parametres) {
        trierParNote(items);
        return;
    }
    const double c = notes->parametres->moyenne;
    const double m = notes->parametres->plancher;
    QHash<QString, double> scores;
    scores.reserve(qsizetype(items.size()));
    for (const BrowseItem &i : items) {
        const auto fiche = notes->fiches.constFind(i.groupKey);
        const bool aFiche = fiche != notes->fiches.cend();
        double r = c;
        if (aFiche && fiche->note > 0)
            r = fiche->note;
        else if (i.rating)
            r = *i.rating;
        // Few votes pull the score towards the mean. With mean 6.5 and floor 100, a note of 8
        // gives (300 * 8 + 100 * 6.5) / 400 = 7.625 from 300 votes, but about 6.64 from 10 votes.
        const double v = aFiche ? fiche->votes : 0;
        // Without votes the item scores the mean itself, whatever its note.
        scores.insert(i.groupKey, v > 0 ? (v * r + m * c) / (v + m) : c);
    }
    std::stable_sort(items.begin(), items.end(), [&](const BrowseItem &a, const BrowseItem &b) {
        const double sa = scores.value(a.groupKey);
        const double sb = scores.value(b.groupKey);
        if (sa != sb)
            return sa > sb;
        return parNote(a, b);
    });
}

bool classeVraiment(const std::vector<BrowseItem> &items)
{
    std::vector<double> notes;
    for (const BrowseItem &i : items)
        if (i.rating && *i.rating > 0)
            notes.push_back(*i.rating);
    if (notes.size() < 40)
        return true;
    // With 43 ratings q is 10: the first 10 and the last 10 are compared, the 23 between them are
    // ignored.
    const size_t q = notes.size() / 4;
    double premiers = 0, derniers = 0;
    for (size_t i = 0; i < q; ++i) {
        premiers += notes[i];
        derniers += notes[notes.size() - q + i];
    }
    // Means of ratings given with one decimal: a hair of rounding must not
    // turn 7.5 against 7.0 into an inert order.
    return premiers / double(q) - derniers / double(q) >= 0.5 - 1e-9;
}

} // namespace quelso
