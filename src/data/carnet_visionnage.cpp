/*
 * Works out how one item's watch entry reads once queued states are laid over what is stored.
 * plierLeCarnet filters the states by kind and profile, then passes each to appliquer, whose
 * result is the input of the next, so their order decides the outcome. A state that does not
 * concern the item gives the entry back unchanged. No stored entry is modified: a change builds a
 * new one stamped with the current local time.
 */
#include "data/carnet_visionnage.h"

#include "core/horloge.h"

namespace quelso {

namespace {

WatchEntry nouvelle(const QString &cle, qint64 position, qint64 duree, bool vu)
{
    return WatchEntry{cle, position, duree, vu, maintenantLocal()};
}

} // namespace

std::optional<WatchEntry> appliquer(const std::optional<WatchEntry> &entree, const EffetVisionnage &effet,
                                    const QString &itemKey, const std::optional<QString> &groupKey,
                                    std::optional<qint64> seriesPk, const QString &itemType)
{
    const auto memeItem = [&](const QString &type, const QString &cle) { return type == itemType && cle == itemKey; };

    if (const auto *p = dynamic_cast<const EffetProgression *>(&effet)) {
        if (!memeItem(p->itemType, p->itemKey))
            return entree;
        // A restart near zero keeps the larger position: with 1200 stored, a write at 12 is
        // dropped whole, its duration and watched flag included, while a write at 30 is taken.
        if (entree && p->positionS < kPlancherDeProgressionS && entree->positionS > p->positionS)
            return entree;
        return nouvelle(itemKey, p->positionS, p->durationS, p->watched);
    }
    if (const auto *c = dynamic_cast<const EffetCoche *>(&effet)) {
        if (!memeItem(c->itemType, c->itemKey))
            return entree;
        if (!entree)
            return nouvelle(itemKey, 0, 0, c->watched);
        // Marking or unmarking a single item keeps its position, unlike unmarking through
        // EffetCoches below, which puts it back to 0.
        return nouvelle(itemKey, entree->positionS, entree->durationS, c->watched);
    }
    if (const auto *c = dynamic_cast<const EffetCoches *>(&effet)) {
        const bool concerne = c->itemType == itemType
                              && (c->itemKeys.contains(itemKey) || (c->groupKey && groupKey && *c->groupKey == *groupKey));
        if (!concerne)
            return entree;
        if (!entree || !c->watched)
            return nouvelle(itemKey, 0, 0, c->watched);
        return nouvelle(itemKey, entree->positionS, entree->durationS, true);
    }
    if (const auto *e = dynamic_cast<const EffetEffacement *>(&effet)) {
        if (!memeItem(e->itemType, e->itemKey) || !entree)
            return entree;
        // The reset clears position and duration but keeps the watched mark.
        return nouvelle(itemKey, 0, 0, entree->watched);
    }
    if (const auto *r = dynamic_cast<const EffetRetrait *>(&effet)) {
        // Removing one episode takes its whole series along. Two absent keys do not count as a
        // match, so an episode without group or series stays out.
        const bool serie = itemType == kTypeEpisode
                           && ((r->seriesGroup && groupKey && *r->seriesGroup == *groupKey)
                               || (r->seriesPk && seriesPk && *r->seriesPk == *seriesPk));
        if (!memeItem(r->itemType, r->itemKey) && !serie)
            return entree;
        // A watched entry, or one already at 0, is returned as it is, date included.
        if (entree && !entree->watched && entree->positionS > 0)
            return nouvelle(itemKey, 0, 0, false);
        return entree;
    }
    return entree;
}

std::optional<WatchEntry> plierLeCarnet(const std::optional<WatchEntry> &stocke, const EtatsDuCarnet &etats,
                                        const QString &itemKey, const std::optional<QString> &groupKey,
                                        qint64 profileId, std::optional<qint64> seriesPk, const QString &itemType)
{
    std::optional<WatchEntry> entree = stocke;
    for (const auto &etat : etats) {
        const auto *effet = dynamic_cast<const EffetVisionnage *>(etat.get());
        if (!effet || effet->profileId != profileId)
            continue;
        if (dynamic_cast<const EffetProfilSupprime *>(effet))
            return std::nullopt;
        entree = appliquer(entree, *effet, itemKey, groupKey, seriesPk, itemType);
    }
    return entree;
}

QSet<qint64> profilsSupprimesAuCarnet(const EtatsDuCarnet &etats)
{
    QSet<qint64> ids;
    for (const auto &etat : etats) {
        if (const auto *s = dynamic_cast<const EffetProfilSupprime *>(etat.get()))
            ids.insert(s->profileId);
    }
    return ids;
}

} // namespace quelso
